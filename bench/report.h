// report.h: the table the benchmark driver prints: one row per measurement, with its target and
// whether it was met.
#pragma once

#include <string>
#include <vector>

struct ReportRow {
  std::string measurement;
  std::string figure;
  std::string reference;
  std::string ratio;
  std::string target;   // empty: no target, for information
  std::string verdict;  // "met", "MISSED", "n/a" or empty
};

class Report {
 public:
  void Add(ReportRow row);
  // A row with a target: the verdict follows from `met`.
  void AddWithTarget(ReportRow row, bool met);
  bool AllTargetsMet() const { return allMet_; }
  // The rows as a Markdown table, columns padded to line up.
  std::string Format() const;

 private:
  std::vector<ReportRow> rows_;
  bool allMet_ = true;
};

// Number formatting for the table.
std::string FormatFixed(double value, int decimals);
std::string FormatBytes(double bytes);          // "16 KiB", "1 MiB", "399,999 B"
std::string FormatRate(double bytesPerSecond);  // "612 MB/s"
std::string FormatDuration(double seconds);     // "3.1 µs", "812 µs", "12.4 ms"
