// The layers look only down: every `#include "..."` of the program's own
// files names a header of its own layer or of one below it, and no files
// and no job folders include each other in a loop. Tests beside the code
// stand outside the layers: they use the fixture, which runs the driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layers from the bottom; the jobs share one rank.
const std::map<std::string, int> kRank = {
    {"base", 0},    {"platform", 1}, {"phonebook", 2}, {"reports", 3}, {"merge", 3},
    {"casefix", 3}, {"export", 3},   {"sync", 3},      {"cmdline", 4}, {"driver", 5},
};

std::string FolderOf(const std::string& path) { return path.substr(0, path.find('/')); }

bool IsSource(const fs::path& path) {
  std::string name = path.filename().string();
  bool code = path.extension() == ".h" || path.extension() == ".cc";
  return code && name.find("_test.cc") == std::string::npos;
}

// Each program file (folder/name) with the quoted includes it makes.
std::map<std::string, std::vector<std::string>> ReadIncludes(const fs::path& root) {
  std::map<std::string, std::vector<std::string>> includes;
  for (const auto& [folder, rank] : kRank) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      std::string file = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      std::vector<std::string>& list = includes[file];
      for (std::string line; std::getline(in, line);) {
        const std::string lead = "#include \"";
        if (line.rfind(lead, 0) != 0) continue;
        list.push_back(line.substr(lead.size(), line.find('"', lead.size()) - lead.size()));
      }
    }
  }
  return includes;
}

// A loop in the graph, as the nodes along it, or nothing.
std::vector<std::string> FindLoop(const std::map<std::string, std::set<std::string>>& graph) {
  std::map<std::string, int> state;  // 1: on the path, 2: done
  std::vector<std::string> path;
  std::vector<std::string> loop;
  auto visit = [&](auto&& self, const std::string& node) -> bool {
    state[node] = 1;
    path.push_back(node);
    auto edges = graph.find(node);
    if (edges != graph.end()) {
      for (const std::string& next : edges->second) {
        if (state[next] == 1) {
          loop.assign(std::find(path.begin(), path.end(), next), path.end());
          loop.push_back(next);
          return true;
        }
        if (state[next] == 0 && self(self, next)) return true;
      }
    }
    path.pop_back();
    state[node] = 2;
    return false;
  };
  for (const auto& [node, edges] : graph)
    if (state[node] == 0 && visit(visit, node)) return loop;
  return {};
}

std::string Joined(const std::vector<std::string>& nodes) {
  std::string text;
  for (const std::string& node : nodes) text += (text.empty() ? "" : " -> ") + node;
  return text;
}

TEST(IncludeLayers, NoUpwardIncludeAndNoLoop) {
  const auto includes = ReadIncludes(NUMBRIX_SOURCE_DIR);
  ASSERT_GT(includes.size(), 40u) << "the program's files were not found";
  std::map<std::string, std::set<std::string>> files;
  std::map<std::string, std::set<std::string>> jobFolders;
  for (const auto& [file, list] : includes) {
    const std::string folder = FolderOf(file);
    for (const std::string& header : list) {
      const std::string target = FolderOf(header);
      auto rank = kRank.find(target);
      if (rank == kRank.end()) {
        ADD_FAILURE() << file << " includes " << header << ", outside the program's layers";
        continue;
      }
      EXPECT_LE(rank->second, kRank.at(folder)) << file << " includes " << header << " from a layer above";
      files[file].insert(header);
      if (target != folder && rank->second == kRank.at(folder)) jobFolders[folder].insert(target);
    }
  }
  EXPECT_EQ(Joined(FindLoop(files)), "") << "files that include each other";
  EXPECT_EQ(Joined(FindLoop(jobFolders)), "") << "job folders that include each other";
}

// The check itself finds a loop where there is one.
TEST(IncludeLayers, FindLoopSeesALoopAndOnlyALoop) {
  EXPECT_EQ(Joined(FindLoop({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}})), "a -> b -> c -> a");
  EXPECT_EQ(Joined(FindLoop({{"a", {"b", "c"}}, {"b", {"c"}}})), "");
}

}  // namespace
