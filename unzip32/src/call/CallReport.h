// How one call tells its caller about its entries: lines for the print
// callback (as far as Quiet lets them through), each entry's result for the
// extension's callback, and the worst result so far.
#pragma once

#include <cstdint>
#include <string>

#include "UnZip32.h"
#include "archive/EntryInfo.h"
#include "write/EntryOutcome.h"

namespace unzip32 {

class CallReport {
 public:
  CallReport(const DCL &options, const USERFUNCTIONS &callbacks, const UZ_EXTENSION &extension)
      : options_(options), callbacks_(callbacks), extension_(extension) {}

  // `problem` lines are printed with Quiet 1 as well.
  void say(const std::string &line, bool problem) const;
  void report(const EntryOutcome &outcome);
  // The worst result of the entries reported; a cancel does not count.
  int32_t worst() const { return worst_; }
  // How many entries were extracted (or tested) and reported so.
  size_t succeeded() const { return succeeded_; }

 private:
  const DCL &options_;
  const USERFUNCTIONS &callbacks_;
  const UZ_EXTENSION &extension_;
  int32_t worst_ = UZ_OK;
  size_t succeeded_ = 0;
};

}  // namespace unzip32
