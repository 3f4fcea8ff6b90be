// kelmora-scan [--subfolders] [--tree functions|files] FOLDER: fills the file
// list from FOLDER as the program does and prints it as one JSON object (names
// in their files' bytes, each file with its encoding), with the status-line text of the counter; with --tree, prints the tree of that
// view instead of the list. --subfolders lists the subfolders too, as the
// program's check button does; each subfolder and each unreadable file skipped
// is named on stderr.
// kelmora-scan --uses NAME [--subfolders] FOLDER prints where NAME is used as
// a symbol in the files of the list: {"name": NAME, "uses": [{"path": P,
// "line": L, "definition": true|false}, ...]}, the definitions first, then the
// other uses, each part by file in list order and by line. A file larger than
// the editor takes is skipped and named on stderr.
// Files that are not UTF-8 are read in the code page that "CodePage=" of the
// config.ini beside this executable names, as the program reads them.
// kelmora-scan --check [--subfolders] FOLDER checks the files as one library
// (see tools/checkscan.h); kelmora-scan --needs NAME [--subfolders] FOLDER
// prints what NAME needs in it (see tools/needsscan.h).

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/codepage.h"
#include "platform/profile.h"
#include "source/filelist.h"
#include "source/uses.h"
#include "tools/checkscan.h"
#include "tools/needsscan.h"
#include "tools/jsonwriter.h"
#include "tree/buildtree.h"
#include "workers/funccount.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace kelmora;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "kelmora-scan: %s\n", message.c_str());
  return 1;
}

std::string StatusJson(const TFileList& list) {
  std::string out;
  AppendJsonUtf8(out, FormatCounts(CountFunctions(SnapshotNames(list))).toStdString());
  return out;
}

// The name's bytes as its file holds them; a root of the function view takes
// them from the first file that defines it.
std::string NodeBytes(const TTreeNode& node) {
  if (node.IsFileName)
    return node.Text.str();
  const TTreeNode* holder = node.Record || node.Count() == 0 ? &node : node.Child(0);
  return holder->Record ? NameToFile(node.Text, holder->Record->Encoding) : node.Text.str();
}

std::string EncodingJson(TEncoding encoding) { return "\"" + EncodingLabel(encoding) + "\""; }

void AppendNode(std::string& out, const TTreeNode& node, int depth) {
  out += "{\"text\": ";
  AppendJsonBytes(out, NodeBytes(node));
  out += ", \"file\": ";
  if (node.Record)
    AppendJsonBytes(out, RecordFileName(node.Record));
  else
    out += "null";
  out += ", \"children\": [";
  for (int i = 0; i < node.Count(); ++i) {
    out += i ? ",\n" : "\n";
    out.append(size_t(2 * (depth + 1)), ' ');
    AppendNode(out, *node.Child(i), depth + 1);
  }
  out += "]}";
}

std::string TreeToJson(const TFileList& list, bool byFunctions) {
  TTree tree;
  FillViewTree(tree, list, byFunctions);
  tree.SortAll();
  std::string out = "{\"tree\": [";
  for (int i = 0; i < tree.RootCount(); ++i) {
    out += i ? ",\n  " : "\n  ";
    AppendNode(out, *tree.Root(i), 1);
  }
  out += tree.RootCount() ? "\n], \"status\": " : "], \"status\": ";
  out += StatusJson(list) + "}\n";
  return out;
}

// Written to stdout a piece at a time, so that a large list never stands in
// memory twice.
bool WriteListJson(const TFileList& list) {
  std::string out = "{\"files\": [";
  out.reserve(size_t(1) << 17);
  for (int i = 0; i < list.Count(); ++i) {
    const TFileFuncList& record = *list.Files(i);
    out += i ? ",\n  {" : "\n  {";
    out += "\"name\": ";
    AppendJsonBytes(out, ExtractFileName(record.FileName));
    out += ", \"path\": ";
    AppendJsonBytes(out, record.FileName);
    out += ", \"size\": " + std::to_string(record.FileSize);
    out += ", \"time\": " + std::to_string(record.FileTime.Ticks());
    out += ", \"encoding\": ";
    out += EncodingJson(record.Encoding);
    out += ", \"names\": [";
    for (int n = 0; n < record.Count(); ++n) {
      if (n)
        out += ", ";
      // Most names are the file's own bytes already: they are not copied first.
      const std::string_view name = record[n];
      if (NameIsFileBytes(name, record.Encoding))
        AppendJsonBytes(out, name);
      else
        AppendJsonBytes(out, NameToFile(name, record.Encoding));
    }
    out += "]}";
    WriteWhenFull(out);
  }
  out += list.Count() ? "\n], \"status\": " : "], \"status\": ";
  out += StatusJson(list) + "}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0;
}

// Each file's uses, the definitions apart from the others: their lines. A
// name used everywhere has hundreds of thousands of uses, which are put into
// words only as they are written.
struct TFileEntries {
  std::vector<int> Definitions, Others;
  bool Read = true;
  bool TooLarge = false;
};

void KeepEntries(const TFileUses& file, TFileEntries& entries) {
  for (const TUse& use : file.Uses)
    (use.Definition ? entries.Definitions : entries.Others).push_back(use.Line);
}

// Writes the list of uses to stdout: the files in list order are searched
// without their definitions being read first, so the definitions come first,
// then the other uses, each part by file in list order and by line. The
// file `files[k]` is at `paths[order[k]]`.
bool WriteUsesJson(const std::vector<TFileEntries>& files, const std::vector<std::string>& paths,
                   const std::vector<size_t>& order, const std::string& name) {
  std::string out = "{\"name\": ";
  AppendJsonBytes(out, name);
  out += ", \"uses\": [";
  bool first = true;
  std::string path;  // the file's path as JSON
  for (const bool definitions : {true, false})
    for (size_t k = 0; k < files.size(); ++k) {
      const std::vector<int>& lines = definitions ? files[k].Definitions : files[k].Others;
      if (lines.empty())
        continue;
      path.clear();
      AppendJsonBytes(path, paths[order[k]]);
      for (const int line : lines) {
        out += first ? "\n  {\"path\": " : ",\n  {\"path\": ";
        first = false;
        out += path;
        out += ", \"line\": ";
        char digits[16];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, line).ptr);
        out += definitions ? ", \"definition\": true}" : ", \"definition\": false}";
        WriteWhenFull(out);
      }
    }
  out += first ? "]}\n" : "\n]}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0;
}

// The name in the program's UTF-8 form: the argument's characters, or, when
// its bytes are not UTF-8, those bytes read in the 8-bit code page (so that
// files in the code page are searched for exactly those bytes).
std::string NameArgument(const std::string& argument) {
  TEncodingDetector detector;
  detector.Feed(argument);
  return detector.Valid() ? argument : NameFromFile(argument, TEncoding::Ansi);
}

}  // namespace

int main(int argc, char** argv) {
  enum class TOutput { List, Functions, Files } output = TOutput::List;
  std::string folder;
  bool usage = false, subfolders = false, uses = false, check = false, needs = false;
  std::string name;       // in the program's UTF-8 form
  std::string typedName;  // as given, for the output
  SetBinaryMode(stdout);
  SetBinaryMode(stderr);
  // Files are read in the code pages the program would read them in: those
  // config.ini beside this executable names, or the system's, and the
  // encodings picked for files, as the program's own does.
  const std::string settings = SettingsFileIn(ExecutableFolder());
  ApplyCodePageSetting(settings);
  LoadChosenEncodings(ChosenEncodingsFileBeside(settings));
  const std::vector<std::string> args = ProgramArguments(argc, argv);
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--subfolders" && !subfolders) {
      subfolders = true;
    } else if (arg == "--code-pages" && i + 1 < args.size()) {
      std::vector<unsigned> pages;
      if (!ParseCodePages(args[i + 1], pages) || !SetCodePages(pages))
        return Fail("unknown code page: " + args[i + 1]);
      ++i;
    } else if (arg == "--check" && !check && !uses && !needs && output == TOutput::List) {
      check = true;
    } else if ((arg == "--uses" || arg == "--needs") && i + 1 < args.size() && !uses && !check && !needs &&
               output == TOutput::List) {
      (arg == "--uses" ? uses : needs) = true;
      typedName = args[++i];
      name = NameArgument(typedName);
    } else if (arg == "--tree" && i + 1 < args.size() && output == TOutput::List && !uses && !check && !needs) {
      const std::string& view = args[++i];
      if (view == "functions")
        output = TOutput::Functions;
      else if (view == "files")
        output = TOutput::Files;
      else
        usage = true;
    } else if (folder.empty() && !arg.empty() && arg.rfind("--", 0) != 0) {
      folder = arg;
    } else {
      usage = true;
    }
  }
  if (usage || folder.empty()) {
    std::fprintf(stderr,
                 "usage: kelmora-scan [--subfolders] [--code-pages LIST] [--tree functions|files] FOLDER\n"
                 "       kelmora-scan --uses NAME [--subfolders] [--code-pages LIST] FOLDER\n"
                 "       kelmora-scan --check [--subfolders] [--code-pages LIST] FOLDER\n"
                 "       kelmora-scan --needs NAME [--subfolders] [--code-pages LIST] FOLDER\n");
    return check ? 1 : 2;  // with --check, 2 says that the library has faults
  }
  if (!DirectoryExists(folder))
    return Fail("no such folder: " + folder);

  if (check)
    return RunCheck(folder, subfolders, argc, argv);
  if (needs)
    return RunNeeds(folder, subfolders, typedName, name, argc, argv);

  if (uses) {
    std::vector<TSkippedFolder> skipped;
    TFoundPaths found;
    try {
      found = FindSourcePaths(folder, subfolders, &skipped);
    } catch (const EFolderError& e) {
      return Fail(std::string("cannot list folder: ") + e.what());
    }
    for (const TSkippedFolder& folder : skipped)
      SaySkippedFolder(folder.Folder, folder.Error);
    // The files are searched as they were found while their order is worked out.
    const std::vector<std::string>& paths = found.Paths;
    std::vector<size_t> order;
    std::thread ordering([&] { order = SourcePathOrder(found); });
    std::vector<TFileEntries> searched(paths.size());
    SearchUsesEach(
        paths, name,
        [&](TFileUses&& file) {
          TFileEntries& entries = searched[size_t(file.File)];
          entries.Read = file.Read;
          entries.TooLarge = file.TooLarge;
          KeepEntries(file, entries);
        },
        nullptr, false);
    ordering.join();
    std::vector<TFileEntries> files;
    files.reserve(order.size());
    for (const size_t i : order)
      files.push_back(std::move(searched[i]));
    for (size_t k = 0; k < files.size(); ++k)
      if (!files[k].Read && !files[k].TooLarge && !subfolders)
        return Fail("cannot read file: " + paths[order[k]]);
    for (size_t k = 0; k < files.size(); ++k) {
      const std::string& path = paths[order[k]];
      if (files[k].TooLarge)
        std::fprintf(stderr, "kelmora-scan: skipped file: %s: too large\n", path.c_str());
      else if (!files[k].Read)
        // Skipped as the scan skips it; the search does not keep why it failed.
        SaySkippedFile(path, TReadFile(path).Error());
    }
    return WriteUsesJson(files, paths, order, typedName) ? 0 : 1;
  }

  TFileList list;
  try {
    FillFileList(list, folder, {}, subfolders);
  } catch (const EFOpenError& e) {
    return Fail("cannot read file: " + e.Path() + ": " + std::strerror(e.Error()));
  } catch (const EFolderError& e) {
    return Fail(std::string("cannot list folder: ") + e.what());
  }
  for (const TSkippedFolder& skipped : list.Skipped())
    SaySkippedFolder(skipped.Folder, skipped.Error);
  for (const TSkippedFile& skipped : list.SkippedFiles())
    SaySkippedFile(skipped.Path, skipped.Error);
  // The process ends as soon as the list is written, without taking apart a
  // list of a hundred thousand files name by name.
  if (output == TOutput::List)
    std::_Exit(WriteListJson(list) ? 0 : 1);
  const std::string json = TreeToJson(list, output == TOutput::Functions);
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::_Exit(std::fflush(stdout) == 0 ? 0 : 1);
}
