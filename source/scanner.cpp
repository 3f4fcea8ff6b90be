#include "source/scanner.h"

#include "platform/textcompare.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelmora {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr int kNone = -1;  // no character: before the first or after the last

int Byte(const char* p) { return static_cast<unsigned char>(*p); }

// First byte in [p, end) equal to one of Cs, or end.
template <char... Cs>
const char* FindAny(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = (_mm_cmpeq_epi8(v, _mm_set1_epi8(Cs)) | ...);
    if (const int mask = _mm_movemask_epi8(hits))
      return p + __builtin_ctz(unsigned(mask));
    p += 16;
  }
#endif
  while (p < end && !((*p == Cs) || ...))
    ++p;
  return end < p ? end : p;
}

const char* Find(const char* p, const char* end, char c) {
  const void* hit = std::memchr(p, c, size_t(end - p));
  return hit ? static_cast<const char*>(hit) : end;
}

// Where the line cutter, outside a comment, has to stop in [s, end): the first
// ";", CR or LF that is not one of a CR LF pair, or a CR that ends the piece
// (its pair may come in the next); or end. A CR LF pair ends its line as the
// joined text would, so the text runs on through it untouched. An LF at `s`
// follows no CR of this stretch, which starts a piece or follows a ";" or a
// line end.
const char* FindScanStop(const char* s, const char* end) {
  const char* p = s;
  if (p == end || *p == ';' || *p == '\n')
    return p;
  if (*p == '\r') {
    if (p + 1 == end || p[1] != '\n')
      return p;
    ++p;
  }
  ++p;  // from here on p[-1] is in the stretch
#if defined(__SSE2__)
  while (end - p >= 17) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i cr = _mm_cmpeq_epi8(here, _mm_set1_epi8('\r'));
    const __m128i lf = _mm_cmpeq_epi8(here, _mm_set1_epi8('\n'));
    const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(after, _mm_set1_epi8('\n')), cr);
    const __m128i loneLf = _mm_andnot_si128(_mm_cmpeq_epi8(before, _mm_set1_epi8('\r')), lf);
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8(';')), _mm_or_si128(loneCr, loneLf));
    if (const int mask = _mm_movemask_epi8(hits))
      return p + __builtin_ctz(unsigned(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    if (*p == ';' || (*p == '\n' && p[-1] != '\r') || (*p == '\r' && (p + 1 == end || p[1] != '\n')))
      return p;
  }
  return end;
}

// First "(" in [p, end) that "d" or "D" follows, or that ends the piece; or
// end. Any other "(" cannot begin "(defun ". Lisp text has a "(" every few
// bytes, so they are sifted 16 at a time rather than found one by one.
const char* FindDefunStart(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 17) {
    const __m128i opens = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('('));
    const __m128i next = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), _mm_set1_epi8(0x20));
    const __m128i hits = _mm_and_si128(opens, _mm_cmpeq_epi8(next, _mm_set1_epi8('d')));
    if (const int mask = _mm_movemask_epi8(hits))
      return p + __builtin_ctz(unsigned(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p)
    if (*p == '(' && (p + 1 == end || (Byte(p + 1) | 0x20) == 'd'))
      return p;
  return end;
}

// Last stage: collects the names after each "(defun ". A name's leading
// characters of code 32 or less are passed over; it runs to the first blank
// or "(" after them. Only the first `limit` bytes of a name are kept: a longer
// one is known to be left out once its end is found, wherever that is.
class TNameCollector {
 public:
  explicit TNameCollector(size_t limit) : FLimit(limit) {}

  void Feed(const char* p, size_t n) {
    const char* s = p;
    const char* e = p + n;
    while (s < e) {
      if (FState == State::Leading) {
        while (s < e && Byte(s) <= 32)
          ++s;
        if (s == e)
          return;
        FState = State::Name;
      }
      if (FState == State::Name) {
        const char* stop = FindAny<' ', '\t', '\r', '\n', '('>(s, e);
        TakeName(s, stop);
        if (stop == e)
          return;
        if (*stop == '(') {
          EndName();
          s = stop;  // the "(" may itself open the next "(defun "
          continue;
        }
        FState = State::AfterName;
        s = stop + 1;
        continue;
      }
      if (FState == State::AfterName) {
        // No "(defun " can come before the next "(": it begins with one.
        const char* paren = Find(s, e, '(');
        if (paren == e)
          return;
        EndName();
        s = paren;
        continue;
      }
      if (FMatched == 0) {
        s = FindDefunStart(s, e);
        if (s == e)
          return;
        if (e - s >= std::ptrdiff_t(kWord.size())) {
          // The whole word is in this piece: test it at once. Or-ing 0x20
          // lowers exactly the two spellings of each letter.
          const auto* u = reinterpret_cast<const unsigned char*>(s);
          if ((u[1] | 0x20) == 'd' && (u[2] | 0x20) == 'e' && (u[3] | 0x20) == 'f' &&
              (u[4] | 0x20) == 'u' && (u[5] | 0x20) == 'n' && u[6] == ' ') {
            s += kWord.size();
            StartName();
          } else {
            ++s;
          }
          continue;
        }
        FMatched = 1;
        ++s;
        continue;
      }
      const char c = *s;
      const bool fits = FMatched < 6 ? AsciiToLower(c) == kWord[FMatched] : c == ' ';
      if (!fits) {
        FMatched = 0;  // look at c again: it may be a "("
        continue;
      }
      ++s;
      if (++FMatched == int(kWord.size())) {
        FMatched = 0;
        StartName();
      }
    }
  }

  void Finish() {}  // a name without a "(" after it is not a name

  TNameList Take() { return std::move(FNames); }

 private:
  static constexpr std::string_view kWord = "(defun ";
  enum class State { Search, Leading, Name, AfterName };

  void StartName() {
    FState = State::Leading;
    FName.clear();
    FLength = 0;
    FTrimmed = 0;
  }

  // Bytes [s, stop) of the name, none of them a blank or "(".
  void TakeName(const char* s, const char* stop) {
    if (s == stop)
      return;
    if (FLength < FLimit)
      FName.append(s, std::min(size_t(stop - s), FLimit - FLength));
    // Where the name ends once its trailing characters of code 32 or less are trimmed.
    for (const char* last = stop; last > s; --last)
      if (Byte(last - 1) > 32) {
        FTrimmed = FLength + size_t(last - s);
        break;
      }
    FLength += size_t(stop - s);
  }

  void EndName() {
    FState = State::Search;
    if (FTrimmed <= FLimit)
      FNames.push_back(std::string_view(FName).substr(0, FTrimmed));
  }

  size_t FLimit;
  State FState = State::Search;
  int FMatched = 0;
  std::string FName;   // the name's first FLimit bytes at most
  size_t FLength = 0;  // the name's bytes so far
  size_t FTrimmed = 0; // its length without the trailing characters of code 32 or less
  TNameList FNames;
};

class TStringSink {
 public:
  void Feed(const char* p, size_t n) { FText.append(p, n); }
  void Finish() {}
  std::string FText;
};

// Middle stage: removes block comments from the joined text. A byte is passed
// on exactly when the depth is at most zero, apart from the ";" of the markers,
// which is what collecting the kept ranges of the text amounts to.
template <class Sink>
class TBlockStripper {
 public:
  explicit TBlockStripper(Sink& sink) : FSink(sink) {}

  void Feed(const char* p, size_t n) {
    if (n == 0)
      return;
    const char* s = p;
    const char* e = p + n;
    if (FSemiPending) {
      FSemiPending = false;
      Semicolon(FSemiBefore, Byte(s));
    }
    while (s < e) {
      const char* semi = Find(s, e, ';');
      if (semi > s && FDepth <= 0)
        FSink.Feed(s, size_t(semi - s));
      if (semi == e)
        break;
      const int before = semi > p ? Byte(semi - 1) : FLast;
      if (semi + 1 == e) {
        FSemiPending = true;
        FSemiBefore = before;
        break;
      }
      Semicolon(before, Byte(semi + 1));
      s = semi + 1;
    }
    FLast = Byte(e - 1);
  }

  void Finish() {
    if (FSemiPending) {
      FSemiPending = false;
      Semicolon(FSemiBefore, kNone);
    }
    FSink.Finish();
  }

 private:
  void Semicolon(int before, int after) {
    bool pass;
    if (after == '|') {  // ";|" opens, and so does "|;|"
      pass = FDepth < 0;
      ++FDepth;
    } else if (before == '|') {  // "|;" closes
      --FDepth;
      pass = FDepth < 0;
    } else {
      pass = FDepth <= 0;
    }
    if (pass)
      FSink.Feed(";", 1);
  }

  Sink& FSink;
  long long FDepth = 0;
  int FLast = kNone;
  bool FSemiPending = false;
  int FSemiBefore = kNone;
};

// First stage: splits the bytes into lines, cuts line comments and joins the
// lines again, each followed by CR LF.
template <class Sink>
class TLineCutter {
 public:
  explicit TLineCutter(Sink& sink) : FSink(sink) {}

  void Feed(const char* p, size_t n) {
    FeedLines(p, n);
    Flush();
  }

  void Finish() {
    if (FSemiPending) {
      FSemiPending = false;
      Semicolon(FSemiBefore, kNone);
    }
    if (FLineOpen)
      EmitLiteral(kCrLf);
    Flush();
    FSink.Finish();
  }

 private:
  enum class Mode { Scan, Keep, Cut };

  // Output that continues the previous output in the input itself (a line
  // with its own CR LF, say) is passed on as one piece.
  void Emit(const char* p, size_t n) {
    if (p == FOut + FOutSize && FOut) {
      FOutSize += n;
      return;
    }
    Flush();
    FOut = p;
    FOutSize = n;
  }

  // Text of our own, not part of the input.
  void EmitLiteral(std::string_view text) {
    Flush();
    FSink.Feed(text.data(), text.size());
  }

  void Flush() {
    if (FOut && FOutSize)
      FSink.Feed(FOut, FOutSize);
    FOut = nullptr;
    FOutSize = 0;
  }

  void FeedLines(const char* p, size_t n) {
    const char* s = p;
    const char* e = p + n;
    if (s < e && FSkipLf) {
      FSkipLf = false;
      if (*s == '\n')
        ++s;
    }
    if (s < e && FSemiPending) {
      FSemiPending = false;
      Semicolon(FSemiBefore, *s == '\r' || *s == '\n' ? kNone : Byte(s));
    }
    while (s < e) {
      const char* stop;
      if (FMode == Mode::Scan) {
        stop = FindScanStop(s, e);
        if (stop > s) {
          // Whole lines ended by CR LF may lie in between: the last one ended
          // when the byte before the stop is their LF.
          Emit(s, size_t(stop - s));
          FLineOpen = stop[-1] != '\n';
          FBefore = FLineOpen ? Byte(stop - 1) : kNone;
        }
        if (stop == e)
          return;
        if (*stop == ';') {
          FLineOpen = true;
          if (stop + 1 == e) {
            FSemiPending = true;
            FSemiBefore = FBefore;
            return;
          }
          Semicolon(FBefore, stop[1] == '\r' || stop[1] == '\n' ? kNone : Byte(stop + 1), stop);
          s = stop + 1;
          continue;
        }
      } else {
        stop = FindAny<'\r', '\n'>(s, e);
        if (FMode == Mode::Keep && stop > s)
          Emit(s, size_t(stop - s));
        if (stop == e)
          return;
      }
      s = EndLine(stop, e);
    }
  }

  // The first ";" of the line. It starts a comment unless it ends the line or
  // stands next to a "|".
  // `semi` is the ";" in the input, or none when it was in an earlier piece.
  void Semicolon(int before, int after, const char* semi = nullptr) {
    if (after == kNone || after == '|' || before == '|') {
      if (semi)
        Emit(semi, 1);
      else
        EmitLiteral(";");
      FMode = Mode::Keep;
    } else {
      FMode = Mode::Cut;
    }
  }

  const char* EndLine(const char* stop, const char* e) {
    if (stop[0] == '\r' && stop + 1 < e && stop[1] == '\n')
      Emit(stop, 2);
    else
      EmitLiteral(kCrLf);
    FMode = Mode::Scan;
    FLineOpen = false;
    FBefore = kNone;
    if (*stop == '\r') {
      if (stop + 1 == e) {
        FSkipLf = true;
        return e;
      }
      if (stop[1] == '\n')
        return stop + 2;
    }
    return stop + 1;
  }

  Sink& FSink;
  const char* FOut = nullptr;
  size_t FOutSize = 0;
  Mode FMode = Mode::Scan;
  bool FLineOpen = false;
  int FBefore = kNone;
  bool FSkipLf = false;
  bool FSemiPending = false;
  int FSemiBefore = kNone;
};

constexpr size_t kChunkSize = size_t(1) << 20;

// The reading buffers, handed from file to file: a reader takes one for a file
// and gives it back after, so the readers of a scan allocate one each.
//
// Not thread_local. A thread_local object with a destructor, used on a thread
// that ends while the program goes on, corrupted the heap of the Windows build
// (MinGW-w64, run under Wine) once the thread had ended.
class TChunkPool {
 public:
  class TChunk {
   public:
    explicit TChunk(TChunkPool& pool) : FPool(pool), FData(pool.Take()) {}
    ~TChunk() { FPool.Give(std::move(FData)); }
    TChunk(const TChunk&) = delete;
    TChunk& operator=(const TChunk&) = delete;
    char* Data() const { return FData.get(); }

   private:
    TChunkPool& FPool;
    std::unique_ptr<char[]> FData;
  };

 private:
  // More than this are freed when they come back: as many as readers ever
  // run at once, and a few more.
  static constexpr size_t kMostKept = 16;

  std::unique_ptr<char[]> Take() {
    {
      const std::lock_guard lock(FLock);
      if (!FFree.empty()) {
        std::unique_ptr<char[]> chunk = std::move(FFree.back());
        FFree.pop_back();
        return chunk;
      }
    }
    return std::unique_ptr<char[]>(new char[kChunkSize]);
  }
  void Give(std::unique_ptr<char[]> chunk) {
    const std::lock_guard lock(FLock);
    if (FFree.size() < kMostKept)
      FFree.push_back(std::move(chunk));
  }

  std::mutex FLock;
  std::vector<std::unique_ptr<char[]>> FFree;
};

TChunkPool& ChunkPool() {
  static TChunkPool pool;
  return pool;
}

}  // namespace

struct TDefinitionScanner::TPipeline {
  explicit TPipeline(size_t nameLimit) : Names(nameLimit) {}
  TNameCollector Names;
  TBlockStripper<TNameCollector> Stripper{Names};
  TLineCutter<TBlockStripper<TNameCollector>> Lines{Stripper};
  bool Ended = false;
};

TDefinitionScanner::TDefinitionScanner(size_t nameLimit)
    : FNameLimit(nameLimit), FPipeline(std::make_unique<TPipeline>(nameLimit)) {}
TDefinitionScanner::~TDefinitionScanner() = default;

bool TDefinitionScanner::Feed(std::string_view piece) {
  if (FPipeline->Ended)
    return false;
  const char* nul = static_cast<const char*>(std::memchr(piece.data(), '\0', piece.size()));
  FPipeline->Lines.Feed(piece.data(), nul ? size_t(nul - piece.data()) : piece.size());
  FPipeline->Ended = nul != nullptr;
  return !FPipeline->Ended;
}

TNameList TDefinitionScanner::Finish() {
  FPipeline->Lines.Finish();
  TNameList names = FPipeline->Names.Take();
  FPipeline = std::make_unique<TPipeline>(FNameLimit);
  return names;
}

std::string StripBlockComments(std::string_view text) {
  TStringSink sink;
  TBlockStripper<TStringSink> stripper(sink);
  stripper.Feed(text.data(), text.size());
  stripper.Finish();
  return std::move(sink.FText);
}

EFOpenError::EFOpenError(std::string path, int error)
    : std::runtime_error("Cannot open file \"" + path + "\". " + std::strerror(error)),
      FPath(std::move(path)),
      FError(error) {}

TFileScan ScanFile(const std::string& path, const TProcessEvents& processEvents) {
  TFileScan result;
  TReadFile file(path);
  if (!file.IsOpen()) {
    result.Error = file.Error();
    return result;
  }
  // The stamp is taken before the text is read: a change that lands while the
  // file is read then leaves a stamp that differs from the file's, and the
  // file is read again. Taken after the read, it could match a new version
  // whose text came too late for the read, and that change would be missed.
  // It comes from the file that is read, even if another file has been
  // renamed over its name meanwhile.
  const std::optional<TFileStamp> stamp = file.Stamp();
  const TChunkPool::TChunk chunk(ChunkPool());
  char* const buffer = chunk.Data();
  TDefinitionScanner scanner;
  TEncodingDetector detector;
  // A NUL ends the text for the scanner, not for the encoding: the file is read to its end.
  bool scanning = true;
  int64_t total = 0;
  for (;;) {
    const ptrdiff_t got = file.Read(buffer, kChunkSize);
    if (got < 0) {
      result.Error = file.Error();
      return result;
    }
    if (got == 0)
      break;
    total += got;
    const std::string_view piece(buffer, size_t(got));
    detector.Feed(piece);
    scanning = scanning && scanner.Feed(piece);
    if (size_t(got) == kChunkSize && processEvents)
      processEvents();
    // The read that would only say "the end" is saved: most files take one read.
    if (size_t(got) < kChunkSize && file.StampedSize() >= 0 && total >= file.StampedSize())
      break;
  }
  result.Encoding = detector.ResultFor(path);
  result.Names = scanner.Finish();
  // Most files' names are all ASCII: they stay as they are.
  if (!IsUtf8(result.Encoding) && !IsAscii(result.Names.Bytes())) {
    TNameList converted;
    for (const std::string_view name : result.Names)
      converted.push_back(NameFromFile(name, result.Encoding));
    result.Names = std::move(converted);
  }
  result.Names.ShrinkToFit();
  result.Stamp = stamp;
  result.Ok = true;
  return result;
}

void ApplyFileScan(TFileFuncList& record, TFileScan scan) {
  record.ClearNames();
  if (!scan.Ok && scan.Failure)
    std::rethrow_exception(scan.Failure);
  if (!scan.Ok)
    throw EFOpenError(record.FileName, scan.Error);
  record.SetNames(std::move(scan.Names));
  record.Encoding = scan.Encoding;
  if (scan.Stamp)
    record.SetStamp(*scan.Stamp);
}

void ReadFileFunctions(TFileFuncList& record, const TProcessEvents& processEvents) {
  record.ClearNames();
  ApplyFileScan(record, ScanFile(record.FileName, processEvents));
}

}  // namespace kelmora
