/*
 * Generates a folder of synthetic AutoLISP sources for the benchmarks, driven by a seeded
 * pseudo-random stream. GenerateCorpus first plans which files are large and splits the byte total
 * among them, then builds each file in memory with a TLispWriter: header, then definitions or
 * settings, then footer. What the files written so far went over or under their plan is carried
 * forward to correct the later ones. A stamp file goes in last, and its presence marks a finished
 * corpus. The folder has to exist before generation starts.
 */
#include "bench/corpus.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <sys/resource.h>

namespace kelmora {
namespace {

// splitmix64: tiny, fast and the same everywhere, unlike the std:: distributions
// whose output is left to each library.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : FState(seed) {}

  // The state moves by a fixed step and the mixing works on a copy, so a value depends on the seed
  // and the number of earlier draws alone. One draw added or dropped anywhere therefore changes
  // all the text drawn after it from the same generator.
  uint64_t Next() {
    uint64_t z = (FState += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }

  // Multiply-shift instead of rejection: one draw per call keeps the stream
  // aligned, and the bias for the small ranges used here is negligible.
  uint32_t Below(uint32_t n) { return uint32_t(((Next() >> 32) * n) >> 32); }
  // Both ends are included: Range(1, 4) draws Below(4), which is 0 to 3, and adds 1. hi must not
  // be less than lo.
  int Range(int lo, int hi) { return lo + int(Below(uint32_t(hi - lo + 1))); }
  bool Percent(int p) { return int(Below(100)) < p; }
  bool PerMille(int p) { return int(Below(1000)) < p; }

  // The list must not be empty, since Below(0) gives 0 and the index would be out of range. The
  // result refers into the list, so when a caller passes a temporary vector the string has to be
  // used within the same full expression, as the concatenations below do.
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(uint32_t(items.size()))];
  }

 private:
  uint64_t FState;
};

// Derives an independent stream from one corpus seed. GenerateCorpus uses salt 1 for the plan and
// 1000 plus the index for the files, so the salts cannot meet and a file's draws do not shift when
// another file takes more or fewer of them.
uint64_t MixSeed(uint64_t seed, uint64_t salt) {
  TRandom mix(seed ^ (salt * 0xd1342543de82ef95ull));
  return mix.Next();
}

// The comments and prompts are written here in UTF-8 for readability; the
// files carry them as Windows-1251 bytes, as Russian AutoLISP sources do.
std::string ToCp1251(std::string_view utf8) {
  // Decodes one UTF-8 sequence per turn and maps the code point to a single byte. For example D0
  // 96 gives (0x10 << 6) | 0x16 = 0x416, which becomes 0xC0 + 6 = 0xC6. The output is thus never
  // longer than the input, which makes the reserve sufficient.
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    uint32_t code = lead;
    size_t length = 1;
    if (lead >= 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      code = lead & 0x1F;
    }
    // The second condition stops a sequence cut off at the end of the text from reading past it;
    // the index then jumps beyond the size and the outer loop ends.
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;

    // A character without a mapping below comes out as a question mark, so a new text that uses
    // another symbol needs a new branch here.
    unsigned char byte = '?';
    if (code < 0x80)
      byte = static_cast<unsigned char>(code);
    else if (code >= 0x410 && code <= 0x44F)
      byte = static_cast<unsigned char>(0xC0 + (code - 0x410));
    else if (code == 0x401)
      byte = 0xA8;  // Ё
    else if (code == 0x451)
      byte = 0xB8;  // ё
    else if (code == 0x2116)
      byte = 0xB9;  // №
    else if (code == 0x2014)
      byte = 0x97;  // em dash
    else if (code == 0x2013)
      byte = 0x96;  // en dash
    else if (code == 0xAB || code == 0xBB || code == 0xB0)
      byte = static_cast<unsigned char>(code);  // « » ° share their Latin-1 bytes
    out += static_cast<char>(byte);
  }
  return out;
}

std::vector<std::string> Cp1251(std::initializer_list<const char*> items) {
  std::vector<std::string> out;
  for (const char* item : items)
    out.push_back(ToCp1251(item));
  return out;
}

// None of these texts may hold "|" or ";|": a scanner that reads ";" as a
// comment start is meant to stumble only where real files make it stumble.
struct TTables {
  std::vector<std::string> Authors = Cp1251({
      "Иванов И.И.", "Петрова А.С.", "Сидоренко В.П.", "Кузнецов Д.А.", "Морозова Е.В.",
      "Волков С.Н.", "Лебедев К.О.", "Зайцева Т.М.", "Орлов Г.Ю.", "Никитин Р.Ф.",
      "Гусев Б.Л.", "Фёдорова Н.Ю.", "группа САПР", "Ёлкин А.А.", "Белов М.Е."});
  std::vector<std::string> Purposes = Cp1251({
      "построение осевых линий", "простановка размеров по контуру",
      "работа со слоями проекта", "вставка блоков из библиотеки",
      "экспорт атрибутов в таблицу", "нумерация позиций на чертеже",
      "пересчёт координат из местной системы", "очистка чертежа перед выдачей",
      "подсчёт длин полилиний", "оформление штампа по ГОСТ 21.101",
      "пакетная печать листов", "служебные функции для строк и списков",
      "геометрические вычисления", "чтение и запись файлов настроек",
      "диалоги для ввода параметров", "расстановка отметок уровня",
      "спецификация элементов", "маркировка узлов и выносок",
      "перенос объектов по слоям", "проверка чертежа на ошибки"});
  std::vector<std::string> Descriptions = Cp1251({
      "возвращает середину отрезка", "разбивает строку по разделителю",
      "создаёт слой, если его нет", "выбирает блоки по имени",
      "округляет число до заданной точности", "переводит градусы в радианы",
      "сортирует точки по X", "возвращает значение атрибута",
      "ставит размер между точками", "собирает вершины полилинии",
      "заменяет подстроку", "пишет список в файл", "читает параметры из файла",
      "удаляет дубликаты из списка", "вычисляет площадь контура",
      "меняет высоту текста", "вставляет блок в точку", "рисует ось по двум точкам",
      "нумерует выбранные тексты", "проверяет, заблокирован ли слой"});
  std::vector<std::string> Comments = Cp1251({
      "проверка выбора", "запоминаем системные переменные", "восстанавливаем настройки",
      "цикл по набору", "точка вставки", "если ничего не выбрано — выходим",
      "переводим градусы в радианы", "обработка ошибок",
      "TODO: переделать после перехода на новую версию", "временно отключено",
      "старый вариант, оставлен для справки", "считаем сумму", "сортировка по X",
      "слой по умолчанию", "не трогать!", "здесь был баг с ПСК",
      "масштаб берём из переменной", "высота текста 2.5 мм",
      "работает только в пространстве модели", "№ позиции берём из атрибута",
      "угол в радианах", "длина в мм", "«быстрый» вариант без проверок"});
  // The doubled backslash puts a backslash and the letter n into the generated source, where
  // AutoLISP reads them as its own newline escape. A real line break here would split the string
  // literal over two lines.
  std::vector<std::string> Prompts = Cp1251({
      "\\nВыберите объекты: ", "\\nУкажите первую точку: ", "\\nУкажите вторую точку: ",
      "\\nГотово.", "\\nНичего не выбрано.", "\\nВведите масштаб <1.0>: ",
      "\\nУкажите точку вставки: ", "\\nВыберите полилинию: ", "\\nВысота текста <2.5>: ",
      "\\nОбработано объектов: ", "\\nНачальный номер <1>: ", "\\nИмя блока: ",
      "\\nУгол поворота <0>: ", "\\nВыберите текст: "});
  std::vector<std::string> SemicolonPrompts = Cp1251({
      "\\nСлой не найден; создаю новый.", "\\nВыберите блок; Enter - все: ",
      "\\nГотово; обработано: ", "\\nОшибка чтения файла; проверьте путь.",
      "\\nВнимание; объект на замороженном слое."});
  std::vector<std::string> Layers = Cp1251({
      "0", "ОСИ", "РАЗМЕРЫ", "ТЕКСТ", "Defpoints", "КОНТУР", "Штриховка", "A-WALL",
      "E-LITE", "Марки", "ОТМЕТКИ", "Вспомогательный"});
  std::vector<std::string> Blocks = Cp1251({
      "ОТМ", "ПОЗ", "Штамп_А3", "СЕВЕР", "NODE", "ARROW", "Ось_марка", "ВЫНОСКА"});
  std::vector<std::string> History = Cp1251({
      "  v1.0 — первая версия", "  v1.1 — исправлена работа в ПСК",
      "  v1.2 — добавлен выбор слоя", "  v2.0 — переписано на ActiveX",
      "  v2.1 — ускорен перебор набора", "  v2.2 — учтены блоки с атрибутами"});
  std::vector<std::string> BlockNotes = Cp1251({
      "Не используется с 2012 года, оставлено для совместимости",
      "Старая версия, до перехода на vla-функции", "Черновик, не подключать",
      "Оставлено на случай отката"});
  std::string HistoryTitle = ToCp1251("История изменений:");
  std::string FileWord = ToCp1251("Файл:       ");
  std::string PurposeWord = ToCp1251("Назначение: ");
  std::string AuthorWord = ToCp1251("Автор:      ");
  std::string DateWord = ToCp1251("Дата:       ");
  std::string VersionWord = ToCp1251("Версия:     ");
  std::string ShortAuthorWord = ToCp1251("Автор: ");
  std::string DescriptionWord = ToCp1251("Описание: ");
  std::string ArgumentsWord = ToCp1251("Аргументы: ");
  std::string ReturnsWord = ToCp1251("Возвращает: ");
  std::string LoadedWord = ToCp1251("\\nЗагружено: ");
  std::string CommandWord = ToCp1251("Команда ");
  std::string ErrorPrompt = ToCp1251("\\nОшибка: ");
  std::string LoadedCommandTail = ToCp1251(" загружена.");
  std::string StandsAloneNote = ToCp1251("Файл без функций: только настройки");

  std::vector<std::string> Variables = {
      "pt1", "pt2", "pt",  "p0",  "ss",     "ent",    "ed",     "obj",  "lst",  "i",
      "n",   "ang", "dist", "ht", "sc",     "lay",    "blk",    "str",  "val",  "res",
      "cnt", "len", "name", "tmp", "elst",  "doc",    "ms",     "x",    "y",    "item",
      "k",   "pos", "txt",  "h",   "w",     "oldos",  "oldcmd", "oldlay", "dx", "dy"};
  std::vector<std::string> Arguments = {
      "a",   "b",     "str", "delim", "lst", "pt",  "p1",  "p2",   "ang", "dist",
      "ent", "obj",   "name", "lay",  "val", "n",   "prec", "ss",  "blk", "h",
      "fname", "key", "x",   "y",     "tag", "new", "old", "item"};
  std::vector<std::string> HelperPrefixes = {
      "", "", "", "lib:", "kl-", "_", "ax:", "str:", "geo:", "lst:", "dwg:", "my-", "sp:", "ent:"};
  // Each word must start with a lowercase ASCII letter, because HelperName capitalises the first
  // character by plain arithmetic.
  std::vector<std::string> HelperWords = {
      "str", "split", "join", "trim", "point", "dist", "mid", "angle", "layer", "make",
      "get", "set", "list", "sort", "remove", "nth", "replace", "block", "attr", "value",
      "pline", "vertex", "length", "area", "round", "num", "to", "string", "rad", "deg",
      "sel", "filter", "ent", "dxf", "subst", "save", "restore", "vars", "text", "height",
      "scale", "insert", "table", "row", "file", "read", "write", "path", "unique", "sum"};
  std::vector<std::string> CommandStems = {
      "OS", "DL", "NUM", "POZ", "LAY", "BLK", "ATT", "PL", "SHT", "GRD", "TX", "DIM",
      "CLR", "OTM", "VYN", "SP", "ZZ", "RN", "KR", "AR", "FIX", "CPY", "MRK", "UZ",
      "LEN", "AREA", "ROT", "SC", "HT", "OV", "VK", "EXP"};
  std::vector<std::string> CommandTails = {
      "", "", "", "", "I", "2", "ALL", "ON", "OFF", "X", "E", "N", "S", "1", "EXP", "IN"};
  std::vector<std::string> Areas = {
      "util", "cmd", "draw", "dim", "lay", "blk", "attr", "plot", "txt", "geo", "io",
      "dcl", "menu", "lib", "spds", "gp", "kr", "ar", "ov", "vk"};
  std::vector<std::string> Topics = {
      "geom", "str", "list", "layer", "block", "attr", "text", "dim", "pline", "hatch",
      "table", "coord", "num", "stamp", "print", "file", "sel", "math", "ent", "xref",
      "ucs", "view"};
  std::vector<std::string> Numbers = {
      "0", "1", "2", "0.5", "1.0", "2.5", "3.5", "10", "100", "0.001", "1e-6", "1000.0",
      "(/ pi 2.0)", "(/ pi 180.0)", "pi", "-1", "256", "7"};
};

const TTables& Tables() {
  // Built on the first call and kept until the program ends, so the conversion to Windows-1251
  // happens once and the reference that each TLispWriter holds stays valid.
  static const TTables tables;
  return tables;
}

// What a later call needs to know about a helper already written: its name and how many arguments
// to pass.
struct THelper {
  std::string Name;
  int Arity = 0;
};

// Writes one file. Statements begin with a new line and end without one, so
// that a closing parenthesis can follow on the same line in the compact style.
class TLispWriter {
 public:
  // The file's style is drawn once, here, so that it stays the same from the first line to the
  // last: about 97% of files use CRLF, 12% indent with tabs, and 55% put closing parentheses on
  // their own line.
  TLispWriter(uint64_t seed, std::string fileName)
      : FRandom(seed), FT(Tables()), FFileName(std::move(fileName)) {
    FCrlf = !FRandom.Percent(3);
    FTabs = FRandom.Percent(12);
    FOwnLineClose = FRandom.Percent(55);
    FUpperDefun = FRandom.Percent(6);
  }

  std::string& Text() { return FText; }
  // Counts the definitions a scanner should find, nested error handlers included. Those hidden in
  // comments are left out.
  uint64_t Definitions() const { return FDefinitions; }

  // Must come before any definition, as its length is taken off the room left for them. One of
  // three layouts is chosen with equal chance.
  void Header() {
    const int style = FRandom.Range(0, 2);
    if (style == 0) {
      const std::string rule = ";;; " + std::string(size_t(FRandom.Range(40, 64)), '=');
      Line(rule);
      Line(";;; " + FT.FileWord + FFileName);
      Line(";;; " + FT.PurposeWord + FRandom.Pick(FT.Purposes));
      Line(";;; " + FT.AuthorWord + FRandom.Pick(FT.Authors));
      Line(";;; " + FT.DateWord + Date());
      Line(";;; " + FT.VersionWord + std::to_string(FRandom.Range(1, 3)) + "." +
           std::to_string(FRandom.Range(0, 9)));
      Line(rule);
    } else if (style == 1) {
      Line("; " + FT.ShortAuthorWord + FRandom.Pick(FT.Authors) + ", " + Date());
      Line("; " + FRandom.Pick(FT.Purposes));
    } else {
      // A header kept as one block comment over several lines.
      Line(";|");
      Line("  " + FFileName + " — " + FRandom.Pick(FT.Purposes));
      Line("  " + FT.ShortAuthorWord + FRandom.Pick(FT.Authors));
      Line("  " + FT.HistoryTitle);
      const int entries = FRandom.Range(1, 4);
      for (int e = 0; e < entries; ++e)
        Line(FRandom.Pick(FT.History));
      Line("|;");
    }
    Eol();
    if (FRandom.Percent(60)) {
      Line("(vl-load-com)");
      Eol();
    }
  }

  // A file of settings only: some do exist, and they must still be listed.
  void SettingsOnly(uint64_t budget) {
    Line(";;; " + FT.StandsAloneNote);
    // The size includes the header, which is already in the text, so the budget covers the whole
    // file. The last line may run past it.
    while (FText.size() < budget) {
      Line("(setq *" + FRandom.Pick(FT.HelperWords) + "-" + FRandom.Pick(FT.HelperWords) +
           "* " + Expression(2) + ")");
    }
  }

  // One definition with whatever surrounds it (comments, loose forms), filling
  // about `budget` bytes.
  void Definition(uint64_t budget) {
    // Taken before the preamble, so that comments and loose forms ahead of the definition count
    // against its budget as well.
    const size_t start = FText.size();
    Preamble();
    // This short form ignores the budget; the bytes left unused show up in GenerateCorpus as drift
    // and go to later files.
    if (FRandom.PerMille(15)) {
      // A conditional one-line definition, as loaders do to avoid redefining.
      const std::string name = HelperName();
      Eol();
      FText += "(if (not " + name + ") " + DefunWord() + name + " (a) (* a " +
               FRandom.Pick(FT.Numbers) + ")))";
      ++FDefinitions;
      Eol();
      FHelpers.push_back({name, 1});
      return;
    }
    const bool command = FRandom.Percent(40);
    if (command)
      Command(start, budget);
    else
      Helper(start, budget);
    Eol();
    if (FRandom.Percent(70))
      Eol();
  }

  void Footer() {
    Eol();
    if (FRandom.Percent(70))
      Line("(princ \"" + FT.LoadedWord + FFileName + "\")");
    // Roughly one file in ten ends right after this parenthesis, with no final line break, so a
    // reader of the corpus also meets a last line without a terminator.
    FText += "(princ)";
    if (!FRandom.Percent(10))
      Eol();
  }

 private:
  // The one place that clears FOpenComment: a line comment lasts until the line break and no
  // further. Text that ends a line must go through here, or Close would add line breaks that are
  // not needed.
  void Eol() {
    FText += FCrlf ? "\r\n" : "\n";
    FOpenComment = false;
  }

  void Line(const std::string& text) {
    FText += text;
    Eol();
  }

  void NewLine(int depth) {
    Eol();
    if (FTabs)
      FText.append(size_t(depth), '\t');
    else
      FText.append(size_t(depth) * 2, ' ');
  }

  // In the compact style the parenthesis follows on the same line, except after a line comment,
  // which would swallow it and leave the form unbalanced. An open comment therefore forces a new
  // line whatever the style.
  void Close(int depth) {
    if (FOwnLineClose || FOpenComment)
      NewLine(depth);
    FText += ')';
  }

  // Days stop at 28, so the date exists in any month. The text comes from the random stream and
  // not from the clock, which keeps repeated runs alike. Ten characters and the terminator fit the
  // buffer.
  std::string Date() {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", FRandom.Range(1, 28),
                  FRandom.Range(1, 12), FRandom.Range(1998, 2019));
    return buffer;
  }

  // AutoLISP ignores the case of symbols, so the variants all define a function. Files with
  // FUpperDefun use capitals about half the time; elsewhere they turn up in some 2% of
  // definitions, which catches a scanner that looks for lowercase alone.
  std::string DefunWord() {
    if (FUpperDefun && FRandom.Percent(50))
      return "(DEFUN ";
    if (FRandom.PerMille(20))
      return "(DEFUN ";
    if (FRandom.PerMille(5))
      return "(Defun ";
    return "(defun ";
  }

  // Joins two or three words either with hyphens or, one time in ten, in capitalised form: after
  // the prefix "lib:", the words "str" and "split" give "lib:str-split" or "lib:StrSplit". Names
  // are not compared with earlier ones, so a file can define the same name twice.
  std::string HelperName() {
    std::string name = FRandom.Pick(FT.HelperPrefixes);
    const int words = FRandom.Range(2, 3);
    if (FRandom.Percent(10)) {
      for (int w = 0; w < words; ++w) {
        // A copy, because the next line changes the first letter and the table is shared by all
        // writers.
        std::string word = FRandom.Pick(FT.HelperWords);
        word[0] = char(word[0] - 'a' + 'A');
        name += word;
      }
      return name;
    }
    for (int w = 0; w < words; ++w) {
      if (w)
        name += '-';
      name += FRandom.Pick(FT.HelperWords);
    }
    return name;
  }

  // Both prefixes are two characters long, and Command relies on that when it cuts the prefix off
  // with substr(2). The lowering loop starts at index 1 and leaves the first letter alone, so
  // "OSALL" becomes "Osall".
  std::string CommandName() {
    std::string name = FRandom.Pick(FT.CommandStems) + FRandom.Pick(FT.CommandTails);
    if (FRandom.Percent(15)) {
      for (size_t c = 1; c < name.size(); ++c) {
        if (name[c] >= 'A' && name[c] <= 'Z')
          name[c] = char(name[c] - 'A' + 'a');
      }
    }
    return (FRandom.Percent(10) ? "C:" : "c:") + name;
  }

  std::string Prompt() {
    if (FRandom.Percent(8))
      return "\"" + FRandom.Pick(FT.SemicolonPrompts) + "\"";
    return "\"" + FRandom.Pick(FT.Prompts) + "\"";
  }

  std::string Variable() { return FRandom.Pick(FT.Variables); }

  // Returns one balanced form without line breaks. The depth bounds the recursion: past 2 it
  // yields just a variable or a number. A caller that passes 0 can get three nested levels, one
  // that passes 2 gets a single level with plain operands, which keeps the line short.
  std::string Expression(int depth) {
    if (depth > 2)
      return FRandom.Percent(50) ? Variable() : FRandom.Pick(FT.Numbers);
    switch (FRandom.Below(26)) {
      case 0: return FRandom.Pick(FT.Numbers);
      case 1: return Variable();
      case 2: return "(getpoint " + Prompt() + ")";
      case 3: return "(getpoint " + Variable() + " " + Prompt() + ")";
      case 4: return "(polar " + Variable() + " " + Expression(depth + 1) + " " + Variable() + ")";
      case 5: return "(distance " + Variable() + " " + Variable() + ")";
      case 6: return "(angle " + Variable() + " " + Variable() + ")";
      case 7: return "(car " + Variable() + ")";
      case 8: return "(cadr " + Variable() + ")";
      case 9: return "(nth " + Variable() + " " + Variable() + ")";
      case 10: return "(strcat " + Variable() + " \"-\" " + Expression(depth + 1) + ")";
      case 11: return "(cdr (assoc " + FRandom.Pick(std::vector<std::string>{"0", "2", "8", "10", "40", "62"}) + " " + Variable() + "))";
      case 12: return "(entget " + Variable() + ")";
      case 13: return "(ssname ss " + Variable() + ")";
      case 14: return "(ssget \"_X\" '((0 . \"INSERT\") (2 . \"" + FRandom.Pick(FT.Blocks) + "\")))";
      case 15: return "(getvar \"" + FRandom.Pick(std::vector<std::string>{"CLAYER", "OSMODE", "DIMSCALE", "TEXTSIZE", "CMDECHO", "DWGPREFIX"}) + "\")";
      case 16: return "(rtos " + Variable() + " 2 " + std::to_string(FRandom.Range(0, 3)) + ")";
      case 17: return "(itoa " + Variable() + ")";
      case 18: return "(atof " + Variable() + ")";
      case 19: return "(vlax-ename->vla-object " + Variable() + ")";
      case 20: return "(vla-get-" + FRandom.Pick(std::vector<std::string>{"layer", "color", "length", "area", "textstring", "insertionpoint"}) + " obj)";
      case 21: return "(list " + Expression(depth + 1) + " " + Expression(depth + 1) + " 0.0)";
      case 22: return "(+ " + Variable() + " " + Expression(depth + 1) + ")";
      case 23: return "(* " + Variable() + " " + Expression(depth + 1) + ")";
      case 24: return "(1+ " + Variable() + ")";
      default: return HelperCall();
    }
  }

  // Calls a helper defined earlier in the same file, as real files do.
  std::string HelperCall() {
    // The first definition of a file has nothing to call yet, so a built-in function stands in.
    // Helpers are registered after their body is written, so a helper's own body does not pick up
    // the entry being made for it.
    if (FHelpers.empty())
      return "(strlen " + Variable() + ")";
    const THelper& helper = FHelpers[FRandom.Below(uint32_t(FHelpers.size()))];
    std::string call(1, '(');
    call += helper.Name;
    for (int a = 0; a < helper.Arity; ++a) {
      call += ' ';
      call += Variable();
    }
    call += ')';
    return call;
  }

  // Yields a condition for "if" and "cond". The assignment in the last case is valid there too,
  // since setq returns the value it stored.
  std::string Test() {
    switch (FRandom.Below(9)) {
      case 0: return "(= " + Variable() + " 0)";
      case 1: return "(and ss (> (sslength ss) 0))";
      case 2: return "(null " + Variable() + ")";
      case 3: return "(wcmatch " + Variable() + " \"*" + FRandom.Pick(FT.Layers) + "*\")";
      case 4: return "(/= lay \"" + FRandom.Pick(FT.Layers) + "\")";
      case 5: return "(< i n)";
      case 6: return "(minusp " + Variable() + ")";
      case 7: return "(tblsearch \"LAYER\" " + Variable() + ")";
      default: return "(setq " + Variable() + " " + Expression(1) + ")";
    }
  }

  // Writes one statement on a new line at the given depth. FText stays balanced after it, but
  // FOpenComment may be left set, so whoever closes the surrounding form must use Close and not
  // append a parenthesis directly.
  void Statement(int depth) {
    NewLine(depth);
    // Kinds 0 to 17 contain no nested body, so limiting the draw to them from depth 4 on ends the
    // recursion. Callers start at 1, and the deepest statement is at 5: a "progn" or "cond" at
    // depth 3 writes its body two levels down.
    const uint32_t kind = FRandom.Below(depth >= 4 ? 18 : 26);
    switch (kind) {
      case 0: case 1: case 2:
        FText += "(setq " + Variable() + " " + Expression(0) + ")";
        break;
      case 3: {
        const std::string head = "(setq ";
        FText += head + Variable() + " " + Expression(1);
        const int pairs = FRandom.Range(1, 3);
        for (int p = 0; p < pairs; ++p) {
          NewLine(depth);
          // Adds six spaces, the length of "(setq ", after the normal indentation, so that the
          // further pairs line up under the first variable.
          FText.append(head.size(), ' ');
          FText += Variable() + " " + Expression(1);
        }
        FText += ')';
        break;
      }
      case 4:
        FText += "(setvar \"" + FRandom.Pick(std::vector<std::string>{"OSMODE", "CMDECHO", "CLAYER", "ORTHOMODE", "ATTREQ"}) + "\" " + Expression(2) + ")";
        break;
      case 5:
        FText += "(command \"_.LINE\" " + Variable() + " " + Variable() + " \"\")";
        break;
      case 6:
        FText += "(command \"_.-LAYER\" \"_M\" \"" + FRandom.Pick(FT.Layers) + "\" \"_C\" \"" +
                 std::to_string(FRandom.Range(1, 255)) + "\" \"\" \"\")";
        break;
      case 7:
        FText += "(command \"_.-INSERT\" \"" + FRandom.Pick(FT.Blocks) + "\" pt sc sc " +
                 Expression(2) + ")";
        break;
      case 8:
        FText += "(princ " + Prompt() + ")";
        break;
      case 9:
        FText += "(entmod (subst (cons 8 lay) (assoc 8 ed) ed))";
        break;
      case 10:
        FText += "(entmake (list (cons 0 \"LINE\") (cons 8 \"" + FRandom.Pick(FT.Layers) +
                 "\") (cons 10 p1) (cons 11 p2)))";
        break;
      case 11:
        FText += "(vla-put-" + FRandom.Pick(std::vector<std::string>{"color", "layer", "height", "rotation"}) + " obj " + Expression(2) + ")";
        break;
      case 12:
        FText += HelperCall();
        break;
      case 13:
        // Strings with ";" inside: a line-based comment cut misreads them.
        FText += FRandom.Percent(50) ? "(setq str (strcat str \";\" " + Variable() + "))"
                                     : "(setq pos (vl-string-search \";\" str))";
        break;
      case 14:
        FText += (FRandom.Percent(70) ? ";; " : "; ") + FRandom.Pick(FT.Comments);
        // The comment is the whole statement and has no line break yet. The flag tells Close to
        // start a new line before its parenthesis.
        FOpenComment = true;
        break;
      case 15:
        if (FRandom.Percent(20)) {
          FText += ";; (command \"_.REGEN\")";
          // A call that is commented out leaves the line in the same state as a plain comment.
          FOpenComment = true;
        } else {
          FText += "(command \"_.PLINE\" p1 \"_W\" 0 0 p2 \"\")";
        }
        break;
      case 16:
        FText += "(setq ss (ssget " + FRandom.Pick(std::vector<std::string>{"", "\"_:L\" ", "\"_X\" "}) + "'((0 . \"" +
                 FRandom.Pick(std::vector<std::string>{"LINE", "LWPOLYLINE", "TEXT,MTEXT", "INSERT", "DIMENSION"}) + "\"))))";
        break;
      case 17:
        FText += "(command \"_.ZOOM\" \"_E\")";
        break;
      case 18: case 19: {
        FText += "(if " + Test();
        Body(depth + 1, 1, 2);
        Close(depth);
        break;
      }
      case 20: {
        FText += "(if " + Test();
        NewLine(depth + 1);
        FText += "(progn";
        Body(depth + 2, 2, 5);
        Close(depth + 1);
        // The optional else branch. It has to follow the closed "progn", as "if" takes one form
        // for each branch.
        if (FRandom.Percent(50))
          Statement(depth + 1);
        Close(depth);
        break;
      }
      case 21: {
        FText += "(cond";
        const int clauses = FRandom.Range(2, 4);
        for (int c = 0; c < clauses; ++c) {
          NewLine(depth + 1);
          // The last clause gets T as its test and so acts as the default; the others get a drawn
          // condition.
          FText += c + 1 == clauses ? "(T" : "(" + Test();
          Body(depth + 2, 1, 3);
          Close(depth + 1);
        }
        Close(depth);
        break;
      }
      case 22: {
        FText += "(while (setq ent (ssname ss i))";
        Body(depth + 1, 2, 5);
        NewLine(depth + 1);
        // Written after the body and outside the random choice, so each of these loops has its
        // counter step whatever statements were drawn.
        FText += "(setq i (1+ i))";
        Close(depth);
        break;
      }
      case 23: {
        FText += "(repeat (setq i (sslength ss))";
        NewLine(depth + 1);
        // The parenthesis of this setq stays open over the line break and is closed at the end of
        // the second pair. Nothing may be written between the two lines, since a trailing comment
        // or statement would land inside the assignment.
        FText += "(setq ent (ssname ss (setq i (1- i)))";
        NewLine(depth + 1);
        FText += "      ed  (entget ent))";
        Body(depth + 1, 1, 4);
        Close(depth);
        break;
      }
      case 24: {
        FText += "(foreach " + Variable() + " " + Variable();
        Body(depth + 1, 1, 4);
        Close(depth);
        break;
      }
      default:
        FText += "(setq lst (mapcar '(lambda (x) " + Expression(1) + ") lst))";
        break;
    }
    // Skipped when the line already ends in a comment. For nested forms the flag is clear again by
    // now, because Close has ended any comment before writing its parenthesis.
    if (!FOpenComment && FRandom.Percent(6)) {
      FText += (FRandom.Percent(50) ? " ; " : "  ;; ") + FRandom.Pick(FT.Comments);
      FOpenComment = true;
    }
  }

  void Body(int depth, int least, int most) {
    const int count = FRandom.Range(least, most);
    for (int s = 0; s < count; ++s)
      Statement(depth);
  }

  void BodyUntil(int depth, size_t start, uint64_t budget) {
    // At least one statement is written, however small the budget. The 40 bytes stand for the
    // ending still to come: with a budget of 300 the loop goes on while fewer than 260 bytes have
    // been written since start. The last statement can be a long nested one and overshoot, which
    // GenerateCorpus evens out through drift.
    do {
      Statement(depth);
    } while (FText.size() - start + 40 < budget);
  }

  void BlockComment() {
    // Writes a disabled definition in 30% of the cases, and otherwise a change history or a
    // one-line note with equal chance. The disabled definition does not raise FDefinitions, so a
    // scanner that ignores the comment markers finds more than the totals say.
    if (FRandom.Percent(30)) {
      // An old definition switched off as a whole: the block comment must hide it.
      Line(FRandom.Percent(50) ? ";|" : ";| " + FRandom.Pick(FT.BlockNotes));
      FText += "(defun old-" + FRandom.Pick(FT.HelperWords) + "-" + FRandom.Pick(FT.HelperWords) +
               " (a / b)";
      NewLine(1);
      FText += "(setq b (* a " + FRandom.Pick(FT.Numbers) + "))";
      Close(0);
      Eol();
      Line("|;");
    } else if (FRandom.Percent(50)) {
      Line(";|");
      Line(FT.HistoryTitle);
      const int entries = FRandom.Range(1, 3);
      for (int e = 0; e < entries; ++e)
        Line(FRandom.Pick(FT.History));
      Line("|;");
    } else {
      Line(";| " + FRandom.Pick(FT.BlockNotes) + " |;");
    }
  }

  void Preamble() {
    if (FRandom.Percent(7))
      BlockComment();
    // Not counted in FDefinitions either. Its parenthesis has no partner, so a reader that fails
    // to skip the comment loses the balance of everything after it.
    if (FRandom.PerMille(15)) {
      // Only a line comment hides this one.
      Line(";; (defun " + FRandom.Pick(FT.HelperWords) + "-old (a b)");
    }
    if (FRandom.Percent(5))
      Line("(setq *" + FRandom.Pick(FT.HelperWords) + "-scale* " + FRandom.Pick(FT.Numbers) + ")");
    if (FRandom.Percent(35)) {
      const std::string rule = ";;; " + std::string(size_t(FRandom.Range(30, 60)), '-');
      Line(rule);
      Line(";;; " + FT.DescriptionWord + FRandom.Pick(FT.Descriptions));
      if (FRandom.Percent(50))
        Line(";;; " + FT.ArgumentsWord + FRandom.Pick(FT.Arguments) + ", " + FRandom.Pick(FT.Arguments));
      if (FRandom.Percent(30))
        Line(";;; " + FT.ReturnsWord + FRandom.Pick(FT.Descriptions));
      Line(rule);
    } else if (FRandom.Percent(25)) {
      Line("; " + FRandom.Pick(FT.Descriptions));
    }
  }

  std::string Locals(int least, int most, const std::vector<std::string>& taken) {
    // Returns the names with a space before each, or nothing. Repeats and names already used as
    // arguments are dropped, not drawn again, so fewer than the least number can come back: the
    // draws "i", "n", "i" give " i n".
    std::vector<std::string> chosen;
    const int count = FRandom.Range(least, most);
    for (int v = 0; v < count; ++v) {
      const std::string& name = FRandom.Pick(FT.Variables);
      if (std::find(chosen.begin(), chosen.end(), name) == chosen.end() &&
          std::find(taken.begin(), taken.end(), name) == taken.end())
        chosen.push_back(name);
    }
    std::string out;
    for (const auto& name : chosen)
      out += " " + name;
    return out;
  }

  // Writes a command with its locals, an optional error handler, the body and a closing "(princ)",
  // which keeps the command from echoing a value. Commands are not added to FHelpers, so
  // expressions do not call them.
  void Command(size_t start, uint64_t budget) {
    const std::string name = CommandName();
    if (FRandom.Percent(30))
      Line("; " + FT.CommandWord + name.substr(2) + ": " + FRandom.Pick(FT.Descriptions));
    const bool errorHandler = FRandom.Percent(25);
    std::string locals = Locals(2, 7, {});
    // Declaring *error* local makes AutoLISP put the previous handler back when the command ends.
    // Without it the nested definition below would replace the handler for the whole session.
    if (errorHandler)
      locals += " *error*";
    FText += DefunWord() + name + (FRandom.Percent(85) ? " ( /" : " (/") + locals + ")";
    ++FDefinitions;
    if (errorHandler) {
      // The local error handler: a definition nested in the command's body.
      NewLine(1);
      FText += DefunWord() + "*error* (msg)";
      // The nested handler counts as a definition of its own, so one call of Command can add two.
      // The loop in GenerateCorpus checks the writer's count for this reason.
      ++FDefinitions;
      NewLine(2);
      FText += "(if oldos (setvar \"OSMODE\" oldos))";
      NewLine(2);
      FText += "(if (not (wcmatch (strcase msg) \"*CANCEL*,*QUIT*,*BREAK*\"))";
      NewLine(3);
      FText += "(princ (strcat \"" + FT.ErrorPrompt + "\" msg))";
      Close(2);
      NewLine(2);
      FText += "(princ)";
      Close(1);
      NewLine(1);
      // Saves the value that both the handler above and the line after the body restore.
      FText += "(setq oldos (getvar \"OSMODE\"))";
    }
    if (FRandom.Percent(60)) {
      NewLine(1);
      FText += "(setvar \"CMDECHO\" 0)";
    }
    BodyUntil(1, start, budget);
    if (errorHandler) {
      NewLine(1);
      FText += "(setvar \"OSMODE\" oldos)";
    }
    NewLine(1);
    FText += "(princ)";
    Close(0);
    if (FRandom.Percent(15)) {
      Eol();
      FText += "(princ \"\\n" + FT.CommandWord + name.substr(2) + FT.LoadedCommandTail + "\")";
    }
  }

  void Helper(size_t start, uint64_t budget) {
    const std::string name = HelperName();
    const int arity = FRandom.Range(0, 4);
    std::vector<std::string> arguments;
    // Repeated names are drawn again, so the helper gets exactly the arity that is recorded for
    // its callers. This ends quickly, as at most four are needed from a much longer list.
    while (int(arguments.size()) < arity) {
      const std::string& argument = FRandom.Pick(FT.Arguments);
      if (std::find(arguments.begin(), arguments.end(), argument) == arguments.end())
        arguments.push_back(argument);
    }
    std::string list;
    for (const auto& argument : arguments)
      list += (list.empty() ? "" : " ") + argument;
    const std::string locals = FRandom.Percent(70) ? Locals(1, 5, arguments) : "";
    if (!locals.empty())
      list += list.empty() ? "/" + locals : " /" + locals;
    FText += DefunWord() + name + (FRandom.Percent(5) ? "(" : " (") + list + ")";
    ++FDefinitions;
    BodyUntil(1, start, budget);
    NewLine(1);
    FText += FRandom.Percent(50) ? "res" : Variable();
    Close(0);
    // Registered once the definition is complete, which makes it available to the statements of
    // later definitions in this file.
    FHelpers.push_back({name, arity});
  }

  TRandom FRandom;
  const TTables& FT;
  std::string FFileName;
  std::string FText;
  uint64_t FDefinitions = 0;
  std::vector<THelper> FHelpers;
  bool FCrlf = true;
  bool FTabs = false;
  bool FOwnLineClose = true;
  bool FUpperDefun = false;
  // True while the current line ends in a line comment. Whatever is appended before the next Eol
  // would become part of that comment.
  bool FOpenComment = false;
};

// Relative sizes of the ordinary files: most of a few kilobytes to some tens,
// a tail of a few hundred. Integer only, so no libm enters the output.
uint64_t SizeWeight(TRandom& random) {
  // The result is a share and not a byte count; GenerateCorpus scales it to the total.
  if (random.Percent(2))
    return 40 + random.Below(120);  // a loader or a settings file
  int doublings = 0;
  while (doublings < 6 && random.Percent(50))
    ++doublings;
  // A base of 256 to 1023 is doubled up to six times, each further doubling half as likely as the
  // one before. A base of 512 with three doublings weighs 4096, and the largest possible weight is
  // 1023 * 64 = 65472.
  return (256 + random.Below(768)) << doublings;
}

std::string FileName(TRandom& random, int index, int width, bool large) {
  const TTables& t = Tables();
  std::string area = large ? "lib" : random.Pick(t.Areas);
  std::string topic = large ? "bundle" : random.Pick(t.Topics);
  std::string number = std::to_string(index);
  if (int(number.size()) < width)
    number.insert(0, size_t(width) - number.size(), '0');
  // The index makes the name unique even where area and topic repeat or the file system ignores
  // case, so no file overwrites another. Index 42 at width 4 gives a name such as
  // "util_geom_0042.lsp".
  std::string name = area + "_" + topic + "_" + number;
  // One draw decides both variants: 1% of names are all capitals and a further 3% have just the
  // extension in capitals. A scanner has to accept either spelling.
  const int casing = int(random.Below(100));
  if (casing < 1) {
    for (char& c : name)
      c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    return name + ".LSP";
  }
  return name + (casing < 4 ? ".LSP" : ".lsp");
}

void WriteFile(const std::string& path, const std::string& text) {
  // Binary mode keeps the bytes as built. Text mode could translate line ends on some platforms
  // and upset both the CRLF choice and the counted sizes.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Saved before fclose, which may set errno itself. The close comes first in the condition below,
  // so the file is closed after a failed write too, and buffered data that could not be stored is
  // reported as an error.
  const int error = errno;
  if (std::fclose(file) != 0 || !written)
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(written ? errno : error));
}

int LargeFileCount(const TCorpusOptions& options) {
  // A negative setting means automatic. Either way at least one ordinary file remains, and the
  // loops in GenerateCorpus that draw an index until it suits depend on that to end.
  if (options.LargeFiles >= 0)
    return std::min(options.LargeFiles, std::max(0, options.Files - 1));
  // Each large file averages 4 MB; keep them to at most an eighth of the whole.
  const uint64_t fits = options.TotalBytes / (32ull * 1000 * 1000);
  // One large file for each full 32 MB, four at most: 130 MB allows four, 64 MB two, and anything
  // below 32 MB none.
  return int(std::min<uint64_t>({4, fits, uint64_t(std::max(0, options.Files - 1))}));
}

}  // namespace

const char* CorpusStampName() { return ".kelmora-corpus"; }

long PeakKilobytes() {
  // The value is the high-water mark of the process, so it does not fall when memory is released.
  // Linux gives it in kilobytes. It stays 0 if the call fails.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void EnsureTenThousandFileCorpus(const std::string& folder) {
  // Any stamp is accepted here, whatever options it records; CorpusIsPresent is the check that
  // compares them. A run that broke off left no stamp and is generated again.
  if (std::filesystem::exists(folder + "/" + CorpusStampName()))
    return;
  std::filesystem::create_directories(folder);
  TCorpusOptions options;
  options.Files = 10000;
  options.TotalBytes = 130ull * 1000 * 1000;
  options.Seed = 11;
  GenerateCorpus(folder, options);
}

std::string CorpusStampKey(const TCorpusOptions& options) {
  // An option that changes the generated text belongs in this key. Otherwise CorpusIsPresent would
  // take a corpus made with another value for the one wanted.
  return "kelmora-corpus 1 files=" + std::to_string(options.Files) +
         " bytes=" + std::to_string(options.TotalBytes) +
         " large=" + std::to_string(options.LargeFiles) +
         " defs=" + std::to_string(options.DefinitionsPerFile) +
         " seed=" + std::to_string(options.Seed);
}

bool CorpusIsPresent(const std::string& folder, const TCorpusOptions& options) {
  std::FILE* file = std::fopen((folder + "/" + CorpusStampName()).c_str(), "rb");
  if (!file)
    return false;
  char buffer[512] = {};
  const size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  const std::string text(buffer, got);
  const std::string key = CorpusStampKey(options);
  // The line break right after the key is required because the key ends in a number: a wanted
  // "seed=1" would otherwise match a stamp with "seed=11". The size is tested before that
  // character is read.
  return text.compare(0, key.size(), key) == 0 && text.size() > key.size() &&
         text[key.size()] == '\n';
}

std::string DescribeTotals(const TCorpusTotals& totals) {
  char buffer[512];
  // The megabytes are decimal, 1e6 bytes each. The text also becomes the second line of the stamp,
  // which CorpusIsPresent does not compare.
  std::snprintf(buffer, sizeof buffer,
                "%d files, %llu bytes (%.1f MB), %llu definitions, largest %s (%llu bytes)",
                totals.Files, static_cast<unsigned long long>(totals.Bytes),
                double(totals.Bytes) / 1e6, static_cast<unsigned long long>(totals.Definitions),
                totals.LargestFile.c_str(), static_cast<unsigned long long>(totals.LargestFileBytes));
  return buffer;
}

TCorpusTotals GenerateCorpus(const std::string& folder, const TCorpusOptions& options) {
  if (options.Files <= 0)
    throw std::runtime_error("the corpus needs at least one file");
  // Sizes and the choice of special files use this stream, while names and contents use one stream
  // for each file. A change in the writer therefore leaves the plan as it was.
  TRandom plan(MixSeed(options.Seed, 1));

  // Which files are large, and how large.
  const int largeCount = LargeFileCount(options);
  std::vector<uint64_t> budgets(size_t(options.Files), 0);
  std::vector<bool> large(size_t(options.Files), false);
  uint64_t largeBytes = 0;
  for (int l = 0; l < largeCount; ++l) {
    size_t index;
    do {
      index = plan.Below(uint32_t(options.Files));
    } while (large[index]);
    large[index] = true;
    // From 2,000,000 to 6,000,000 bytes, both included, which averages 4 MB.
    budgets[index] = 2000000 + plan.Below(4000001);
    largeBytes += budgets[index];
  }

  // The rest of the total is shared by weight among the ordinary files.
  const uint64_t rest = options.TotalBytes > largeBytes ? options.TotalBytes - largeBytes : 0;
  std::vector<uint64_t> weights(size_t(options.Files), 0);
  uint64_t weightSum = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (!large[i]) {
      weights[i] = SizeWeight(plan);
      weightSum += weights[i];
    }
  }
  for (size_t i = 0; i < weights.size(); ++i) {
    if (!large[i] && weightSum)
      budgets[i] = rest * weights[i] / weightSum;
  }
  // The initial value equals no index, so a corpus of 20 files or fewer has no settings file. In
  // larger ones a single ordinary file is chosen.
  size_t settingsFile = size_t(-1);
  if (options.Files > 20) {
    do {
      settingsFile = plan.Below(uint32_t(options.Files));
    } while (large[settingsFile]);
  }

  int width = 4;
  // Sized for the last index, not the count: 10000 files end at 9999 and keep four digits, 10001
  // files need five.
  for (int n = options.Files - 1; n >= 10000; n /= 10)
    ++width;

  TCorpusTotals totals;
  // Bytes over or under budget so far; later files make up for it so that
  // the total lands close to the target.
  int64_t drift = 0;
  const uint64_t defsNumerator = uint64_t(options.DefinitionsPerFile) * uint64_t(options.Files);
  for (int index = 0; index < options.Files; ++index) {
    const size_t i = size_t(index);
    TRandom fileRandom(MixSeed(options.Seed, 1000 + i));
    const std::string name = FileName(fileRandom, index, width, large[i]);
    // Ordinary files absorb the drift and large ones keep their planned size. If earlier files ran
    // 500 bytes over, one planned at 4000 gets 3500. The signed type lets the result go below zero
    // before the floor of 300 applies.
    const int64_t wanted = int64_t(budgets[i]) - (large[i] ? 0 : drift);
    const uint64_t budget = uint64_t(std::max<int64_t>(wanted, 300));

    TLispWriter writer(fileRandom.Next(), name);
    writer.Header();
    if (i == settingsFile) {
      writer.SettingsOnly(budget);
    } else {
      // The number of definitions follows the size, give or take a fifth.
      const uint64_t jitter = 80 + fileRandom.Below(41);
      // The jitter is a percentage, and adding half the total rounds to the nearest count. For 100
      // files, 1,000,000 bytes, 10 definitions per file and a budget of 10,000, a jitter of 100
      // gives 10 and one of 80 gives 8. The planned budget is used, so drift does not alter the
      // count.
      const uint64_t definitions = std::max<uint64_t>(
          1, (budgets[i] * defsNumerator / 100 * jitter + options.TotalBytes / 2) / options.TotalBytes);
      const uint64_t head = writer.Text().size();
      // Sets aside 40 bytes for the footer. When the header already uses up the budget, 200 bytes
      // for each definition replace a difference that would wrap.
      const uint64_t room = budget > head + 40 ? budget - head - 40 : definitions * 200;
      // Definitions differ in length: some helpers are three lines, some
      // commands a few screens.
      std::vector<uint64_t> shares(definitions);
      uint64_t shareSum = 0;
      for (auto& share : shares) {
        share = 1 + fileRandom.Below(4);
        // A tenth of the shares is made four times larger, up to 16. With 3000 bytes of room,
        // shares of 1, 2 and 12 become budgets of 200, 400 and 2400.
        if (fileRandom.Percent(10))
          share *= 4;
        shareSum += share;
      }
      size_t d = 0;
      // Each call adds one or two definitions, so d stays within the shares, some may go unused,
      // and the file can end up with one more definition than planned.
      while (writer.Definitions() < definitions) {
        const uint64_t share = shares[std::min(d, shares.size() - 1)];
        writer.Definition(std::max<uint64_t>(room * share / shareSum, 120));
        ++d;
      }
    }
    writer.Footer();

    const std::string& text = writer.Text();
    WriteFile(folder + "/" + name, text);
    // Measured against the planned budget, not the corrected one. After an excess of 500, a file
    // planned at 4000 that writes 3500 brings the drift back to 0; against the corrected 3500 the
    // same excess would be taken off again from the next file.
    drift += int64_t(text.size()) - int64_t(budgets[i]);
    ++totals.Files;
    totals.Bytes += text.size();
    totals.Definitions += writer.Definitions();
    if (text.size() > totals.LargestFileBytes) {
      totals.LargestFileBytes = text.size();
      totals.LargestFile = name;
    }
  }

  // Has to stay the last write. WriteFile throws on failure, so the stamp appears after all the
  // sources are in place and a partial corpus is not taken for a finished one.
  WriteFile(folder + "/" + CorpusStampName(),
            CorpusStampKey(options) + "\n" + DescribeTotals(totals) + "\n");
  return totals;
}

}  // namespace kelmora
