// report.cpp: the Markdown table of the benchmark driver and its number formats.
#include "bench/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Display width of a UTF-8 text: its count of code points (the table uses no wide characters).
std::size_t DisplayWidth(const std::string& text) {
  std::size_t width = 0;
  // UTF-8 continuation bytes have 10 as their top bits and are not counted: "µs" is three bytes
  // but two columns.
  for (unsigned char c : text) width += (c & 0xC0) != 0x80;
  return width;
}

std::string Pad(const std::string& text, std::size_t width) {
  // The min keeps the unsigned subtraction from wrapping when the text is wider than the column;
  // such a text is returned uncut.
  return text + std::string(width - std::min(width, DisplayWidth(text)), ' ');
}

// The order must match the header in Format, which also fixes the number of columns at six.
std::vector<std::string> Cells(const ReportRow& row) {
  return {row.measurement, row.figure, row.reference, row.ratio, row.target, row.verdict};
}

}  // namespace

void Report::Add(ReportRow row) { rows_.push_back(std::move(row)); }

void Report::AddWithTarget(ReportRow row, bool met) {
  row.verdict = met ? "met" : "MISSED";
  // Once a target is missed this stays false, whatever rows follow.
  allMet_ = allMet_ && met;
  rows_.push_back(std::move(row));
}

std::string Report::Format() const {
  const ReportRow header{"Measurement", "Figure", "Reference", "Ratio", "Target", "Verdict"};
  // Starting at 3 gives each column at least three dashes in the rule line.
  std::vector<std::size_t> widths(6, 3);
  for (const ReportRow& row : rows_) {
    const std::vector<std::string> cells = Cells(row);
    for (std::size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(cells[i]));
  }
  // Headings count too, so a column of short cells still has room for its title.
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(Cells(header)[i]));
  auto line = [&widths](const std::vector<std::string>& cells) {
    std::string text = "|";
    for (std::size_t i = 0; i < cells.size(); ++i) text += " " + Pad(cells[i], widths[i]) + " |";
    return text + "\n";
  };
  std::string table = line(Cells(header));
  std::vector<std::string> rule;
  for (std::size_t width : widths) rule.push_back(std::string(width, '-'));
  table += line(rule);
  for (const ReportRow& row : rows_) table += line(Cells(row));
  return table;
}

std::string FormatFixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string FormatBytes(double bytes) {
  const double kib = 1024, mib = 1024 * 1024;
  // Exact multiples are tried first: 65,536 becomes "64 KiB" and 1,572,864 becomes "1536 KiB",
  // while 1,500,000 falls through to "1.43 MiB".
  if (bytes >= mib && std::fmod(bytes, mib) == 0) return FormatFixed(bytes / mib, 0) + " MiB";
  if (bytes >= kib && std::fmod(bytes, kib) == 0) return FormatFixed(bytes / kib, 0) + " KiB";
  if (bytes >= mib) return FormatFixed(bytes / mib, 2) + " MiB";
  // Thousands separated, e.g. "399,999 B".
  std::string digits = FormatFixed(bytes, 0);
  // Works from the right so that positions still to come stay valid: "1048575" becomes "1048,575"
  // and then "1,048,575". Stopping above 0 avoids a leading comma for three digits.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return digits + " B";
}

std::string FormatRate(double bytesPerSecond) { return FormatFixed(bytesPerSecond / 1e6, 0) + " MB/s"; }

std::string FormatDuration(double seconds) {
  // 0.0000042 gives "4.20 µs", 0.000123 gives "123.0 µs" and 0.0015 gives "1.50 ms". Negative
  // durations, which a difference of times can yield, also take this first branch.
  if (seconds < 1e-5) return FormatFixed(seconds * 1e6, 2) + " µs";
  if (seconds < 1e-3) return FormatFixed(seconds * 1e6, 1) + " µs";
  return FormatFixed(seconds * 1e3, 2) + " ms";
}
