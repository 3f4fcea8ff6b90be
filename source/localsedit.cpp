#include "source/localsedit.h"

#include "platform/textcompare.h"
#include "source/lispreader.h"

#include <climits>
#include <optional>
#include <utility>

namespace kelmora {
namespace {

constexpr size_t kNowhere = SIZE_MAX;

struct TSymbolAt {
  size_t From = 0, To = 0;
  std::string_view Bytes;
};

// A defun or lambda form as the reader met it.
struct TFormAt {
  bool Defun = false;
  bool Outermost = false;  // a defun within no other
  int Line = 0, EndLine = INT_MAX;
  std::optional<TSymbolAt> Name;
  // The arguments: a list (from its "(" to its ")"), or a symbol.
  bool ArgsList = false;
  size_t ArgsOpen = kNowhere, ArgsClose = kNowhere;
  std::vector<TSymbolAt> Items;  // the list's symbols
  int Slash = -1;                // the index of the first "/" among them
  int Others = 0;                // the list's elements that are no symbol
  std::optional<TSymbolAt> ArgsSymbol;
};

bool Blank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Reads the defun and lambda forms of a text from the reader's tokens, as
// the checker reads them: a quoted list is data, where only lambda is a form.
class TFormReader {
 public:
  explicit TFormReader(std::string_view text) : FText(text) {}

  std::vector<TFormAt> Forms;

  void Open(int line, size_t at) {
    const bool quoted = std::exchange(FQuoted, false);
    const int k = quoted ? -1 : Element();
    TFrame frame;
    frame.Data = quoted || (!FFrames.empty() && FFrames.back().ElementsData);
    frame.ElementsData = frame.Data;
    frame.Line = line;
    if (!FFrames.empty()) {
      TFrame& parent = FFrames.back();
      if (parent.ArgsOf >= 0)
        ++Forms[size_t(parent.ArgsOf)].Others;
      if (!quoted && parent.Form >= 0) {
        TFormAt& form = Forms[size_t(parent.Form)];
        if (k == (form.Defun ? 2 : 1)) {
          form.ArgsList = true;
          form.ArgsOpen = at;
          frame.ArgsOf = parent.Form;
        }
      }
    }
    FFrames.push_back(frame);
  }

  void Close(int line, size_t at) {
    FQuoted = false;
    if (FFrames.empty())
      return;
    const TFrame frame = FFrames.back();
    FFrames.pop_back();
    if (frame.Form >= 0) {
      TFormAt& form = Forms[size_t(frame.Form)];
      form.EndLine = line;
      if (form.Defun)
        --FDefuns;
    }
    if (frame.ArgsOf >= 0)
      Forms[size_t(frame.ArgsOf)].ArgsClose = at;
  }

  void Quote(int) {
    if (FQuoted)
      return;
    Element();
    if (!FFrames.empty() && FFrames.back().ArgsOf >= 0)
      ++Forms[size_t(FFrames.back().ArgsOf)].Others;
    FQuoted = true;
  }

  void Atom(int) {
    if (std::exchange(FQuoted, false))
      return;
    Element();
    if (!FFrames.empty() && FFrames.back().ArgsOf >= 0)
      ++Forms[size_t(FFrames.back().ArgsOf)].Others;
  }

  void Symbol(std::string_view bytes, int) {
    if (std::exchange(FQuoted, false) || FFrames.empty())
      return;
    const int k = Element();
    TFrame& frame = FFrames.back();
    const size_t from = size_t(bytes.data() - FText.data());
    const TSymbolAt symbol{from, from + bytes.size(), bytes};
    if (frame.ArgsOf >= 0) {
      TFormAt& form = Forms[size_t(frame.ArgsOf)];
      if (form.Slash < 0 && bytes == "/")
        form.Slash = int(form.Items.size());
      form.Items.push_back(symbol);
      return;
    }
    if (k == 0) {
      const bool defun = SameTextCI(bytes, "defun") || SameTextCI(bytes, "defun-q");
      const bool lambda = SameTextCI(bytes, "lambda");
      if ((defun && !frame.Data) || lambda) {
        frame.Form = int(Forms.size());
        frame.ElementsData = false;
        TFormAt form;
        form.Defun = defun;
        form.Line = frame.Line;
        if (defun)
          form.Outermost = FDefuns++ == 0;
        Forms.push_back(form);
      } else if (!frame.Data && (SameTextCI(bytes, "quote") || SameTextCI(bytes, "function"))) {
        frame.ElementsData = true;
      }
      return;
    }
    if (frame.Form < 0)
      return;
    TFormAt& form = Forms[size_t(frame.Form)];
    if (form.Defun && k == 1)
      form.Name = symbol;
    else if (k == (form.Defun ? 2 : 1))
      form.ArgsSymbol = symbol;
  }

  void UnclosedString(int) {}
  void UnclosedComment(int) {}

 private:
  struct TFrame {
    int Line = 0;
    int Index = 0;        // elements read so far
    int Form = -1;        // the form it is, an index into Forms
    int ArgsOf = -1;      // the form whose argument list it is
    bool Data = false;    // read as data: only lambda makes it a form
    bool ElementsData = false;  // the lists among its elements are data
  };

  // The index of the datum that begins in the innermost list.
  int Element() { return FFrames.empty() ? -1 : FFrames.back().Index++; }

  std::string_view FText;
  std::vector<TFrame> FFrames;
  bool FQuoted = false;
  int FDefuns = 0;
};

std::vector<TFormAt> ReadForms(std::string_view text) {
  TFormReader reader(text);
  ReadLisp(text, reader);
  return std::move(reader.Forms);
}

// The bytes a symbol of an argument list takes away with it: its line when
// it stands alone there; the blanks after it when it begins its line or
// follows the "(" (a line comment may end the line before); otherwise the
// blanks before it.
TTextEdit Removal(std::string_view text, const TSymbolAt& symbol) {
  const auto space = [&](size_t i) { return text[i] == ' ' || text[i] == '\t'; };
  const auto lineEnd = [&](size_t i) { return text[i] == '\n' || text[i] == '\r'; };
  size_t from = symbol.From, to = symbol.To;
  while (from > 0 && space(from - 1))
    --from;
  while (to < text.size() && space(to))
    ++to;
  const bool beginsLine = from == 0 || lineEnd(from - 1);
  if (beginsLine && to < text.size() && lineEnd(to))
    return {from, to + (text.substr(to, 2) == "\r\n" ? 2 : 1), {}};
  if (beginsLine || text[from - 1] == '(')
    return {symbol.From, to, {}};
  return {from, symbol.To, {}};
}

}  // namespace

std::vector<TTextEdit> AddLocalEdits(std::string_view text, int line, std::string_view function,
                                     std::string_view name) {
  for (const TFormAt& form : ReadForms(text)) {
    if (!form.Defun || !form.Outermost || line < form.Line || line > form.EndLine)
      continue;
    if (function.empty() ? form.Name.has_value() : !form.Name || !SameTextCI(form.Name->Bytes, function))
      continue;
    const std::string named(name);
    if (form.ArgsSymbol) {
      if (!SameTextCI(form.ArgsSymbol->Bytes, "nil"))
        return {};
      return {{form.ArgsSymbol->From, form.ArgsSymbol->To, "( / " + named + ")"}};
    }
    if (!form.ArgsList || form.ArgsClose == kNowhere || form.Others > 0)
      return {};
    for (size_t i = 0; i < form.Items.size(); ++i)
      if (int(i) != form.Slash && SameTextCI(form.Items[i].Bytes, name))
        return {};
    if (form.Items.empty()) {
      const size_t from = form.ArgsOpen + 1, to = form.ArgsClose;
      bool blank = true;
      for (size_t i = from; i < to; ++i)
        blank = blank && Blank(text[i]);
      return {{from, blank ? to : from, " / " + named}};
    }
    const size_t end = form.Items.back().To;
    return {{end, end, (form.Slash >= 0 ? " " : " / ") + named}};
  }
  return {};
}

std::vector<TTextEdit> RemoveLocalEdits(std::string_view text, int line, std::string_view name) {
  for (const TFormAt& form : ReadForms(text)) {
    if (form.Line != line || !form.ArgsList || form.Slash < 0 || form.ArgsClose == kNowhere)
      continue;
    const size_t slash = size_t(form.Slash);
    size_t local = 0;
    for (size_t i = slash + 1; i < form.Items.size() && !local; ++i)
      if (SameTextCI(form.Items[i].Bytes, name))
        local = i;
    if (!local)
      continue;
    if (form.Items.size() > slash + 2)
      return {Removal(text, form.Items[local])};
    // The last local: the "/" goes with it, and a list left with nothing but blanks is "()".
    if (slash == 0 && form.Others == 0) {
      bool blank = true;
      for (size_t i = form.ArgsOpen + 1; i < form.ArgsClose; ++i)
        if (i == form.Items[slash].From)
          i = form.Items[slash].To - 1;
        else if (i == form.Items[local].From)
          i = form.Items[local].To - 1;
        else
          blank = blank && Blank(text[i]);
      if (blank)
        return {{form.ArgsOpen + 1, form.ArgsClose, {}}};
    }
    TTextEdit first = Removal(text, form.Items[slash]);
    TTextEdit second = Removal(text, form.Items[local]);
    if (second.From < first.To)
      second.From = first.To;
    return {first, second};
  }
  return {};
}

std::string ApplyEdits(std::string_view text, const std::vector<TTextEdit>& edits) {
  std::string out;
  size_t at = 0;
  for (const TTextEdit& edit : edits) {
    out.append(text.substr(at, edit.From - at));
    out += edit.Text;
    at = edit.To;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace kelmora
