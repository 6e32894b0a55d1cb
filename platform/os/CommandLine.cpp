/*
 * Scans the line once, collecting one argument at a time; inQuotes decides whether a blank ends
 * it.
 */
#include "platform/os/CommandLine.h"

namespace corvane::os {

std::optional<std::vector<std::wstring>> CommandLine::Split(std::wstring_view line) {
  if (line.size() > kMaxLength) return std::nullopt;
  std::vector<std::wstring> arguments;
  std::wstring current;
  bool inQuotes = false;
  // Tells an empty quoted argument from none: "" yields an empty string, while repeated blanks
  // yield nothing.
  bool haveArgument = false;
  std::size_t i = 0;
  while (i < line.size()) {
    wchar_t c = line[i];
    if (c == L'\\') {
      std::size_t run = 0;
      while (i < line.size() && line[i] == L'\\') {
        ++run;
        ++i;
      }
      bool beforeQuote = i < line.size() && line[i] == L'"';
      // Three backslashes before a quote give one backslash and a literal quote. Two give one
      // backslash and leave the quote for the next pass, which treats it as grouping.
      current.append(beforeQuote ? run / 2 : run, L'\\');
      if (beforeQuote && run % 2 == 1) {
        current += L'"';
        ++i;
      }
      haveArgument = true;
      continue;
    }
    if (c == L'"') {
      if (inQuotes && i + 1 < line.size() && line[i + 1] == L'"') {
        current += L'"';
        i += 2;
      } else {
        inQuotes = !inQuotes;
        ++i;
      }
      haveArgument = true;
      continue;
    }
    if ((c == L' ' || c == L'\t') && !inQuotes) {
      if (haveArgument) arguments.push_back(std::move(current));
      current.clear();
      haveArgument = false;
      ++i;
      continue;
    }
    current += c;
    haveArgument = true;
    ++i;
  }
  if (haveArgument) arguments.push_back(std::move(current));
  return arguments;
}

}  // namespace corvane::os
