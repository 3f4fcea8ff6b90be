// kelmora-scan FOLDER: fills the file list from FOLDER as the program does and
// prints it as one JSON object, with the status-line text of the counter.

#include "platform/files.h"
#include "source/filelist.h"
#include "tools/jsonwriter.h"
#include "workers/funccount.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace kelmora;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "kelmora-scan: %s\n", message.c_str());
  return 1;
}

std::string ListToJson(const TFileList& list) {
  std::string out = "{\"files\": [";
  for (int i = 0; i < list.Count(); ++i) {
    const TFileFuncList& record = *list.Files(i);
    out += i ? ",\n  {" : "\n  {";
    out += "\"name\": ";
    AppendJsonBytes(out, ExtractFileName(record.FileName));
    out += ", \"path\": ";
    AppendJsonBytes(out, record.FileName);
    out += ", \"size\": " + std::to_string(record.FileSize);
    out += ", \"time\": " + std::to_string(record.FileTime.Ticks());
    out += ", \"names\": [";
    for (int n = 0; n < record.Count(); ++n) {
      if (n)
        out += ", ";
      AppendJsonBytes(out, record[n]);
    }
    out += "]}";
  }
  out += list.Count() ? "\n], \"status\": " : "], \"status\": ";
  AppendJsonUtf8(out, FormatCounts(CountFunctions(SnapshotNames(list))).toStdString());
  out += "}\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kelmora-scan FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  if (!DirectoryExists(folder))
    return Fail("no such folder: " + folder);

  TFileList list;
  try {
    FillFileList(list, folder);
  } catch (const EFOpenError& e) {
    return Fail("cannot read file: " + e.Path() + ": " + std::strerror(e.Error()));
  } catch (const EFolderError& e) {
    return Fail(std::string("cannot list folder: ") + e.what());
  }
  const std::string json = ListToJson(list);
  std::fwrite(json.data(), 1, json.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
