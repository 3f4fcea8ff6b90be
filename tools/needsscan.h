#pragma once
// kelmora-scan --needs NAME [--subfolders] FOLDER: what NAME needs in the
// folder's files (and its subfolders' with --subfolders) read as one library
// (source/needs.h): {"name": NAME, "needs": [{"path": P, "line": L, "name": N},
// ...], "files": [P, ...], "missing": [N, ...]}; the needs by file in list
// order and by line, the files those of the needs, the missing names in the
// tree's case-blind order, each as first written. NAME is written as given,
// the other names in their files' bytes. Exit status 0, also for a name that
// nothing defines; 1 when the folder cannot be listed or, without
// --subfolders, a file cannot be read (one line on stderr, nothing on
// stdout). With --subfolders an unreadable file is skipped and named on
// stderr, as the scan does. The known names are those of the check.

#include "source/needs.h"
#include "tools/checkscan.h"

#include <cstdlib>

namespace kelmora {

// `name` is in the program's UTF-8 form, `typed` as given.
inline int RunNeeds(const std::string& folder, bool subfolders, const std::string& typed, const std::string& name,
                    int& argc, char** argv) {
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
  // Every file is looked at for where its definitions stand; only the bodies
  // needed are read, and what files set only where a name called is defined nowhere.
  TLibraryDefinitions library(KnownNamesFromSettings(CheckSettingsFile()));
  library.IndexAll(paths);
  for (size_t f = 0; f < library.Count(); ++f)
    if (!library.Read(f)) {
      if (!subfolders) {
        SayUnreadableFile(library.Path(f), library.Error(f));
        return 1;
      }
      SaySkippedFile(library.Path(f), library.Error(f));
    }
  const TNeeds needs = FindNeeds(library, name);

  std::string out = "{\"name\": ";
  AppendJsonBytes(out, typed);
  out += ", \"needs\": [";
  for (size_t i = 0; i < needs.Needs.size(); ++i) {
    const TNeeds::TNeed& need = needs.Needs[i];
    out += i ? ",\n  {\"path\": " : "\n  {\"path\": ";
    AppendJsonBytes(out, need.Path);
    out += ", \"line\": " + std::to_string(need.Line) + ", \"name\": ";
    AppendJsonBytes(out, need.Name);
    out += '}';
  }
  out += needs.Needs.empty() ? "], \"files\": [" : "\n], \"files\": [";
  for (size_t i = 0; i < needs.Files.size(); ++i) {
    out += i ? ",\n  " : "\n  ";
    AppendJsonBytes(out, needs.Files[i]);
  }
  out += needs.Files.empty() ? "], \"missing\": [" : "\n], \"missing\": [";
  for (size_t i = 0; i < needs.Missing.size(); ++i) {
    out += i ? ",\n  " : "\n  ";
    AppendJsonBytes(out, needs.Missing[i].Name);
  }
  out += needs.Missing.empty() ? "]}\n" : "\n]}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  // The process ends here, without freeing the index's entries one at a time.
  std::_Exit(std::fflush(stdout) == 0 ? 0 : 1);
}

}  // namespace kelmora
