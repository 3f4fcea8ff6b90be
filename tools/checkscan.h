#pragma once
// kelmora-scan --check [--subfolders] FOLDER: checks the folder's files as one
// library and prints {"findings": [{"path": P, "line": L, "kind": K, "name": N,
// "function": F}, ...]}, the files in list order, each file's findings by
// line, kind and name. Exit status 0 without findings, 2 with findings, 1
// when the folder cannot be listed or, without --subfolders, a file cannot be
// read (one line on stderr, nothing on stdout). With --subfolders an
// unreadable file is skipped and named on stderr, as the scan does: the
// library is the files it reads. The known names are the built-in ones and
// those of [Check] Known in the program's config.ini.

#include "platform/files.h"
#include "platform/paths.h"
#include "source/checker.h"
#include "source/filelist.h"
#include "tools/jsonwriter.h"

#include "platform/profile.h"

#include <QCoreApplication>
#include <cerrno>
#include <charconv>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kelmora {

// What the commands say on stderr of a folder or file they leave out (with
// --subfolders, as the program does), and of a file that ends them.
inline void SaySkippedFolder(const std::string& folder, int error) {
  std::fprintf(stderr, "kelmora-scan: skipped folder: %s: %s\n", folder.c_str(), std::strerror(error));
}
inline void SaySkippedFile(const std::string& path, int error) {
  std::fprintf(stderr, "kelmora-scan: skipped file: %s: %s\n", path.c_str(), std::strerror(error ? error : EIO));
}
inline void SayUnreadableFile(const std::string& path, int error) {
  std::fprintf(stderr, "kelmora-scan: cannot read file: %s: %s\n", path.c_str(), std::strerror(error ? error : EIO));
}

// The settings file the program reads: config.ini beside the executable, or
// in the user's folder when the executable's folder cannot be written.
inline std::string CheckSettingsFile() { return SettingsFileIn(ExecutableFolder()); }

// `argc` and `argv` are the program's: the settings file is found beside it.
inline int RunCheck(const std::string& folder, bool subfolders, int& argc, char** argv) {
  std::optional<QCoreApplication> application;
  if (!QCoreApplication::instance())
    application.emplace(argc, argv);
  std::vector<TSkippedFolder> skipped;
  std::vector<std::string> paths;
  try {
    paths = ListSourcePaths(folder, subfolders, &skipped);
  } catch (const EFolderError& e) {
    std::fprintf(stderr, "kelmora-scan: cannot list folder: %s\n", e.what());
    return 1;
  }
  for (const TSkippedFolder& skip : skipped)
    SaySkippedFolder(skip.Folder, skip.Error);
  // Each file's findings are written as they come, the first file that
  // could not be read stopping the check before anything is written.
  std::string out = "{\"findings\": [";
  bool any = false;
  std::vector<std::string> texts;  // the file's texts as JSON strings
  std::string head;                // ",\n  {"path": P, "line": 
  const auto unread = [&](const std::vector<const TFileFindings*>& failed) {
    if (failed.empty())
      return true;
    if (subfolders) {
      for (const TFileFindings* file : failed)
        SaySkippedFile(paths[size_t(file->File)], file->Error);
      return true;
    }
    SayUnreadableFile(paths[size_t(failed.front()->File)], failed.front()->Error);
    return false;
  };
  const auto each = [&](const TFileFindings& file) {
    if (file.Entries.empty())
      return;
    head = ",\n  {\"path\": ";
    AppendJsonBytes(head, paths[size_t(file.File)]);
    head += ", \"line\": ";
    texts.resize(std::max(texts.size(), file.Texts.size()));
    for (size_t i = 0; i < file.Texts.size(); ++i) {
      texts[i].clear();
      AppendJsonBytes(texts[i], file.Texts[i]);
    }
    for (const TFileFindings::TEntry& entry : file.Entries) {
      char line[16];
      const auto end = std::to_chars(line, line + sizeof line, entry.Line).ptr;
      out.append(head, any ? 0 : 1);  // no comma before the first
      any = true;
      out.append(line, end);
      out += ", \"kind\": \"";
      out += FindingKindText(entry.Kind);
      out += "\", \"name\": ";
      out += texts[entry.Name];
      out += ", \"function\": ";
      out += texts[entry.Function];
      out += '}';
      WriteWhenFull(out);
    }
  };
  if (!CheckLibraryEach(paths, KnownNamesFromSettings(CheckSettingsFile()), unread, each))
    return 1;
  out += any ? "\n]}\n" : "]}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  // The process ends here, without taking a library's tables of names apart.
  std::_Exit(std::fflush(stdout) != 0 ? 1 : any ? 2 : 0);
}

}  // namespace kelmora
