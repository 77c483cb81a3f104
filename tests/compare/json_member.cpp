// json_member.cpp: reads a result as a strict JSON reader does (one value, no comments, each name once) and
// writes one of its members, so that tests/win/host_compare.sh can compare what a Unicode host reads with the
// texts it sent.
//
// Usage: json_member FILE PATH   FILE holds the result, or lumora-host's output with a line "result: JSON";
//        PATH names a member by its names and array indexes joined with "." ("data.all", "extra.0.note"), "."
//        the root. A string is written as its bytes, anything else as compact JSON; an object's member names
//        instead with --names. Exit status 1 when the text is not strict JSON or has no such member.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/support/strict_json.h"

namespace {

std::string ResultText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  const std::string text = read.str();
  const std::string marker = "result: ";
  const std::size_t at = text.rfind("\n" + marker);
  if (text.compare(0, marker.size(), marker) != 0 && at == std::string::npos) return text;
  const std::size_t start = at == std::string::npos ? marker.size() : at + 1 + marker.size();
  std::string line = text.substr(start, text.find('\n', start) - start);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The member at `path`, or nullptr.
const Json::Value* MemberAt(const Json::Value& root, const std::string& path) {
  const Json::Value* value = &root;
  std::size_t start = 0;
  while (path != "." && start <= path.size()) {
    const std::size_t dot = path.find('.', start);
    const std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (value->isObject() && value->isMember(name)) value = &(*value)[name];
    else if (value->isArray() && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos &&
             std::strtoul(name.c_str(), nullptr, 10) < value->size()) value = &(*value)[std::stoi(name)];
    else return nullptr;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const bool names = argc == 4 && std::string(argv[3]) == "--names";
  if (argc != 3 && !names) {
    std::fprintf(stderr, "usage: json_member FILE PATH [--names]\n");
    return 2;
  }
  Json::Value root;
  if (!ReadStrictly(ResultText(argv[1]), root)) {
    std::fprintf(stderr, "json_member: %s is not strict JSON\n", argv[1]);
    return 1;
  }
  const Json::Value* member = MemberAt(root, argv[2]);
  if (!member || (names && !member->isObject())) {
    std::fprintf(stderr, "json_member: %s has no %s %s\n", argv[1], names ? "object" : "member", argv[2]);
    return 1;
  }
  if (names) {
    for (const std::string& name : member->getMemberNames()) std::cout << name << '\n';
  } else if (member->isString()) {
    std::cout << member->asString();
  } else {
    std::cout << StandardJson(*member);
  }
  return 0;
}
