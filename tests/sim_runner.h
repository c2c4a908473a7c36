#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/temp_folder.h"

namespace herd::test {

struct SimResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the herd-sim executable with the arguments (not shell-quoted: test paths only).
inline SimResult runSim(const std::string& args) {
  const std::string outPath = tempPath("stdout"), errPath = tempPath("stderr");
  const std::string command = std::string(HERD_SIM) + " " + args + " >" + outPath + " 2>" + errPath;
  const int status = std::system(command.c_str());
  SimResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return r;
}

// Writes a script to a temporary file and runs it with the trace on standard output.
inline SimResult runScript(const std::string& script, const std::string& extra = "") {
  const std::string path = tempPath("script.herd");
  std::ofstream(path, std::ios::binary) << script;
  return runSim(path + " --trace - " + extra);
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The raw text of a field of a one-line JSON object: a number, or a string with its quotes.
inline std::string field(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const auto at = json.find(key);
  if (at == std::string::npos) return "";
  const auto start = at + key.size();
  auto end = start;
  if (json[start] == '"') {
    end = json.find('"', start + 1) + 1;
  } else if (json[start] == '[') {
    end = json.find(']', start) + 1;
  } else {
    end = json.find_first_of(",}", start);
  }
  return json.substr(start, end - start);
}

}  // namespace herd::test
