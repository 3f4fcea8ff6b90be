#pragma once
// A plain second reading of the checker's rules, to check the streaming
// checker against: the text is cut into tokens byte by byte, the tokens are
// built into a tree of data, and the tree is walked form by form. Names are
// keyed by their collation keys (SortKeyCI), not by the hashes the checker uses.

#include "platform/textcompare.h"
#include "source/checker.h"
#include "source/encoding.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora::testing {

// The tokens of a text, read byte by byte.
enum TReferenceTokenKind { kOpen, kClose, kQuote, kSymbol, kOther, kUnclosedString, kUnclosedComment };
struct TReferenceToken {
  TReferenceTokenKind Kind;
  int Line;
  std::string Bytes;  // a symbol's
};

inline bool ReferenceSeparates(char c) {
  return static_cast<unsigned char>(c) <= 32 || c == '(' || c == ')' || c == '"' || c == ';' || c == '\'';
}

inline bool ReferenceNumber(const std::string& atom) {
  size_t i = 0;
  auto digits = [&] {
    const size_t start = i;
    while (i < atom.size() && atom[i] >= '0' && atom[i] <= '9')
      ++i;
    return i - start;
  };
  if (i < atom.size() && (atom[i] == '+' || atom[i] == '-'))
    ++i;
  if (digits() > 0) {
    if (i < atom.size() && atom[i] == '.') {
      ++i;
      if (digits() == 0)
        return false;
    }
  } else {
    if (i >= atom.size() || atom[i] != '.')
      return false;
    ++i;
    if (digits() == 0)
      return false;
  }
  if (i < atom.size() && (atom[i] == 'e' || atom[i] == 'E')) {
    ++i;
    if (i < atom.size() && (atom[i] == '+' || atom[i] == '-'))
      ++i;
    if (digits() == 0)
      return false;
  }
  return i == atom.size();
}

inline std::vector<TReferenceToken> ReferenceTokens(std::string_view text) {
  std::vector<TReferenceToken> tokens;
  int line = 1;
  size_t i = 0;
  const size_t n = text.size();
  auto step = [&] {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= n || text[i + 1] != '\n')))
      ++line;
    ++i;
  };
  while (i < n) {
    const char c = text[i];
    if (c == '(' || c == ')' || c == '\'') {
      tokens.push_back({c == '(' ? kOpen : c == ')' ? kClose : kQuote, line, {}});
      step();
    } else if (static_cast<unsigned char>(c) <= 32) {
      step();
    } else if (c == '"') {
      const int start = line;
      step();
      bool closed = false;
      while (i < n) {
        if (text[i] == '\\') {
          step();
          if (i < n)
            step();
        } else if (text[i] == '"') {
          step();
          closed = true;
          break;
        } else {
          step();
        }
      }
      tokens.push_back({kOther, start, {}});
      if (!closed)
        tokens.push_back({kUnclosedString, start, {}});
    } else if (c == ';' && i + 1 < n && text[i + 1] == '|') {
      const int start = line;
      step();
      step();
      bool closed = false;
      while (i < n) {
        if (text[i] == '|' && i + 1 < n && text[i + 1] == ';') {
          step();
          step();
          closed = true;
          break;
        }
        step();
      }
      if (!closed)
        tokens.push_back({kUnclosedComment, start, {}});
    } else if (c == ';') {
      while (i < n && text[i] != '\n' && text[i] != '\r')
        step();
    } else {
      std::string atom;
      const int start = line;
      while (i < n && !ReferenceSeparates(text[i])) {
        atom += text[i];
        step();
      }
      tokens.push_back({ReferenceNumber(atom) ? kOther : kSymbol, start, atom});
    }
  }
  return tokens;
}


class TReferenceChecker {
 public:
  explicit TReferenceChecker(const TKnownNames& known) : FKnown(known) {}

  // A defun of a symbol, as Check met it: what its body mentions and the
  // calls in it that no scope binds and no known name is, in text order.
  struct TDefinition {
    size_t File;
    int Line;
    std::string Bytes, Key;  // its name as written, and its collation key
    std::vector<std::string> Mentions;                       // keys
    std::vector<std::pair<std::string, std::string>> Calls;  // key, as written
  };
  // Those of the texts of the last Check, in the order of their files and "(defun"s.
  const std::vector<TDefinition>& Definitions() const { return FDefinitionLog; }
  bool DefinedAnywhere(const std::string& key) const { return FDefined.count(key) > 0; }
  bool SetAnywhere(const std::string& key) const { return FSet.count(key) > 0; }

  std::vector<std::vector<TFinding>> Check(const std::vector<std::string>& texts) {
    std::vector<std::vector<TFinding>> out(texts.size());
    struct TCall {
      std::string Key;
      TFinding Finding;
    };
    std::vector<std::vector<TCall>> calls(texts.size());
    std::vector<std::vector<TCall>> defines(texts.size());
    for (size_t f = 0; f < texts.size(); ++f) {
      FEncoding = DetectEncoding(texts[f]);
      std::string_view text = texts[f];
      if (FEncoding == TEncoding::Utf8Bom)
        text.remove_prefix(3);
      FFindings.clear();
      FCalls.clear();
      FDefines.clear();
      FCalled.clear();
      FFile = f;
      const std::vector<TDatum> top = Parse(ReferenceTokens(text));
      for (const TDatum& datum : top)
        Code(datum);
      out[f] = FFindings;
      calls[f] = {};
      for (auto& [key, finding] : FCalls)
        calls[f].push_back({key, finding});
      for (auto& [key, finding] : FDefines)
        defines[f].push_back({key, finding});
    }
    for (size_t f = 0; f < texts.size(); ++f) {
      for (const TCall& call : calls[f])
        if (!FDefined.count(call.Key) && !FSet.count(call.Key))
          out[f].push_back(call.Finding);
      for (const TCall& define : defines[f]) {
        const std::string name = NameFromFile(define.Finding.Name, EncodingOf(texts[f]));
        const bool command = name.size() >= 2 && SameTextCI(name.substr(0, 2), "c:");
        if (!FMentioned.count(define.Key) && !command && !SameTextCI(name, "s::startup"))
          out[f].push_back(define.Finding);
      }
      std::sort(out[f].begin(), out[f].end(), FindingBefore);
    }
    return out;
  }

 private:
  using TToken = TReferenceToken;
  struct TDatum {
    enum { Symbol, Other, List, Quoted } Kind;
    int Line;
    std::string Bytes;
    std::vector<TDatum> Items;  // a quote's datum, when it has one
  };

  static TEncoding EncodingOf(std::string_view text) { return DetectEncoding(text); }

  // The tree of the tokens: a list left open at the end holds what was read.
  std::vector<TDatum> Parse(std::vector<TToken> tokens) {
    // The ends of the text that strings and comments reached are findings, not tokens.
    for (const TToken& token : tokens)
      if (token.Kind == kUnclosedString || token.Kind == kUnclosedComment)
        Report(token.Line, token.Kind == kUnclosedString ? TFindingKind::UnclosedString : TFindingKind::UnclosedComment,
               "", "");
    std::erase_if(tokens, [](const TToken& token) {
      return token.Kind == kUnclosedString || token.Kind == kUnclosedComment;
    });
    size_t at = 0;
    std::vector<TDatum> top;
    int unclosed = 0;  // the line of the first list left open
    while (at < tokens.size()) {
      if (tokens[at].Kind == kClose) {
        Report(tokens[at].Line, TFindingKind::ExtraParen, "", "");
        ++at;
        continue;
      }
      top.push_back(Read(tokens, at, unclosed));
    }
    if (unclosed)
      Report(unclosed, TFindingKind::UnclosedParen, "", "");
    return top;
  }

  // One datum from `at` (which is no ")"). A list that runs to the end sets
  // `unclosed` to its line; the outermost one does so last.
  TDatum Read(const std::vector<TToken>& tokens, size_t& at, int& unclosed) {
    const TToken& token = tokens[at++];
    switch (token.Kind) {
      case kSymbol:
        return {TDatum::Symbol, token.Line, token.Bytes, {}};
      case kOther:
        return {TDatum::Other, token.Line, {}, {}};
      case kQuote: {
        TDatum quoted{TDatum::Quoted, token.Line, {}, {}};
        if (at < tokens.size() && tokens[at].Kind != kClose)
          quoted.Items.push_back(Read(tokens, at, unclosed));
        return quoted;
      }
      default: {
        TDatum list{TDatum::List, token.Line, {}, {}};
        while (at < tokens.size() && tokens[at].Kind != kClose)
          list.Items.push_back(Read(tokens, at, unclosed));
        if (at < tokens.size())
          ++at;
        else
          unclosed = token.Line;
        return list;
      }
    }
  }

  std::string Key(const std::string& bytes) const { return SortKeyCI(NameFromFile(bytes, FEncoding)); }

  bool Is(const TDatum& datum, std::string_view word) const {
    return datum.Kind == TDatum::Symbol && Key(datum.Bytes) == SortKeyCI(word);
  }

  bool Bound(const std::string& key) const {
    for (const auto& scope : FScopes)
      if (std::find(scope.begin(), scope.end(), key) != scope.end())
        return true;
    return false;
  }

  void Mention(const TDatum& symbol) {
    const std::string key = Key(symbol.Bytes);
    FMentioned.insert(key);
    FLog.push_back(key);
  }

  void Report(int line, TFindingKind kind, const std::string& name, const std::string& function) {
    FFindings.push_back({line, kind, name, function});
  }

  void Code(const TDatum& datum) {
    if (datum.Kind == TDatum::Symbol)
      Mention(datum);
    else if (datum.Kind == TDatum::Quoted)
      for (const TDatum& item : datum.Items)
        Data(item);
    else if (datum.Kind == TDatum::List)
      Form(datum);
  }

  void Data(const TDatum& datum) {
    if (datum.Kind == TDatum::Symbol) {
      Mention(datum);
    } else if (datum.Kind == TDatum::List && !datum.Items.empty() && Is(datum.Items[0], "lambda")) {
      Form(datum);
    } else {
      for (const TDatum& item : datum.Items)
        Data(item);
    }
  }

  // The parameters of an argument list: {key, bytes, local}.
  struct TParam {
    std::string Key, Bytes;
    bool Local;
  };
  std::vector<TParam> Params(const TDatum& args) {
    std::vector<TParam> params;
    if (args.Kind == TDatum::Symbol) {
      Mention(args);
    } else if (args.Kind == TDatum::Quoted) {
      Code(args);
    } else if (args.Kind == TDatum::List) {
      bool locals = false;
      for (const TDatum& item : args.Items) {
        if (item.Kind == TDatum::Symbol) {
          Mention(item);
          if (!locals && Key(item.Bytes) == SortKeyCI("/"))
            locals = true;
          else
            params.push_back({Key(item.Bytes), item.Bytes, locals});
        } else {
          // A list among the parameters is data; a quoted datum is too.
          if (item.Kind == TDatum::List)
            Data(item);
          else
            Code(item);
        }
      }
    }
    return params;
  }

  // The body from `first` on, in the scope of `params`; reports the locals it never mentions.
  void Body(const TDatum& form, size_t first, const std::vector<TParam>& params, bool locals) {
    std::vector<std::string> scope;
    for (const TParam& param : params)
      scope.push_back(param.Key);
    FScopes.push_back(scope);
    const size_t start = FLog.size();
    for (size_t i = first; i < form.Items.size(); ++i)
      Code(form.Items[i]);
    FScopes.pop_back();
    if (!locals)
      return;
    for (const TParam& param : params)
      if (param.Local && std::find(FLog.begin() + long(start), FLog.end(), param.Key) == FLog.end())
        Report(form.Line, TFindingKind::UnusedLocal, param.Bytes, FOutermost);
  }

  void Form(const TDatum& list) {
    if (list.Items.empty())
      return;
    const TDatum& head = list.Items[0];
    const size_t n = list.Items.size();
    if (head.Kind != TDatum::Symbol) {
      for (const TDatum& item : list.Items)
        Code(item);
      return;
    }
    Mention(head);
    if (Is(head, "quote") || Is(head, "function")) {
      for (size_t i = 1; i < n; ++i)
        Data(list.Items[i]);
    } else if (Is(head, "defun") || Is(head, "defun-q")) {
      const bool outermost = FDefuns++ == 0;
      if (outermost) {
        ++FDefunSerial;
        FOutermost.clear();
      }
      size_t definition = SIZE_MAX;
      if (n > 1) {
        const TDatum& name = list.Items[1];
        if (name.Kind == TDatum::Symbol) {
          definition = FDefinitionLog.size();
          FDefinitionLog.push_back({FFile, list.Line, name.Bytes, Key(name.Bytes), {}, {}});
          FDefined.insert(Key(name.Bytes));
          FDefines.push_back({Key(name.Bytes), {list.Line, TFindingKind::UnusedFunction, name.Bytes, name.Bytes}});
          if (outermost)
            FOutermost = name.Bytes;
        } else {
          Code(name);
        }
      }
      const std::vector<TParam> params = n > 2 ? Params(list.Items[2]) : std::vector<TParam>{};
      const size_t mentions = FLog.size(), calls = FCallLog.size();
      Body(list, 3, params, true);
      if (definition != SIZE_MAX) {
        FDefinitionLog[definition].Mentions.assign(FLog.begin() + long(mentions), FLog.end());
        FDefinitionLog[definition].Calls.assign(FCallLog.begin() + long(calls), FCallLog.end());
      }
      --FDefuns;
      if (outermost)
        FOutermost.clear();
    } else if (Is(head, "lambda")) {
      const std::vector<TParam> params = n > 1 ? Params(list.Items[1]) : std::vector<TParam>{};
      Body(list, 2, params, true);
    } else if (Is(head, "setq")) {
      for (size_t i = 1; i < n; ++i) {
        const TDatum& item = list.Items[i];
        if (i % 2 == 1 && item.Kind == TDatum::Symbol) {
          Mention(item);
          const std::string key = Key(item.Bytes);
          FSet.insert(key);
          const bool starred = item.Bytes.front() == '*' && item.Bytes.back() == '*';
          if (FDefuns > 0 && !Bound(key) && !starred && FUndeclared.insert({FDefunSerial, key}).second)
            Report(list.Line, TFindingKind::Undeclared, item.Bytes, FOutermost);
        } else {
          Code(item);
        }
      }
    } else if (Is(head, "foreach") || Is(head, "vlax-for")) {
      std::vector<TParam> params;
      if (n > 1) {
        if (list.Items[1].Kind == TDatum::Symbol) {
          Mention(list.Items[1]);
          params.push_back({Key(list.Items[1].Bytes), list.Items[1].Bytes, false});
        } else {
          Code(list.Items[1]);
        }
      }
      if (n > 2)
        Code(list.Items[2]);
      Body(list, 3, params, false);
    } else if (Is(head, "cond")) {
      for (size_t i = 1; i < n; ++i) {
        if (list.Items[i].Kind == TDatum::List) {
          for (const TDatum& item : list.Items[i].Items)
            Code(item);
        } else {
          Code(list.Items[i]);
        }
      }
    } else {
      const std::string key = Key(head.Bytes);
      const bool unknown = !FKnown.Knows(NameFromFile(head.Bytes, FEncoding)) && !Bound(key);
      if (unknown)
        FCallLog.push_back({key, head.Bytes});
      if (unknown && FCalled.insert(key).second)
        FCalls.push_back({key, {list.Line, TFindingKind::UnknownFunction, head.Bytes, FOutermost}});
      for (size_t i = 1; i < n; ++i)
        Code(list.Items[i]);
    }
  }

  const TKnownNames& FKnown;
  TEncoding FEncoding = TEncoding::Ansi;
  std::vector<TFinding> FFindings;
  std::vector<std::pair<std::string, TFinding>> FCalls, FDefines;
  std::set<std::string> FCalled;
  std::set<std::string> FDefined, FSet, FMentioned;  // in the whole library
  std::vector<std::string> FLog;  // every mention, in reading order
  std::vector<std::pair<std::string, std::string>> FCallLog;  // every call that may be unknown, in reading order
  std::vector<TDefinition> FDefinitionLog;
  size_t FFile = 0;
  std::vector<std::vector<std::string>> FScopes;
  std::set<std::pair<int, std::string>> FUndeclared;
  int FDefuns = 0;
  int FDefunSerial = 0;
  std::string FOutermost;
};

}  // namespace kelmora::testing
