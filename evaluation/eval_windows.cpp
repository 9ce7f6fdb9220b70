/*
 * Keeps one opener per EvalWindow, indexed by the enum's value. Each Show runs its opener; PdCalb
 * alone clears gEnergyCalOpen when no opener is installed.
 */
#include "evaluation/eval_windows.h"

#include <array>
#include <utility>

#include "program/globals.h"

namespace q5::eval {

namespace {

// Five slots, one per enumerator; a new window needs a larger array.
std::array<std::function<void()>, 5>& Openers() {
  static std::array<std::function<void()>, 5> openers;
  return openers;
}

// Runs the window's opener; false when none is installed.
bool Open(EvalWindow window) {
  // Copied, so an opener replaced while it runs finishes.
  const std::function<void()> opener = Openers()[static_cast<std::size_t>(window)];
  if (!opener) return false;
  opener();
  return true;
}

}  // namespace

std::function<void()> SetEvalWindowOpener(EvalWindow window, std::function<void()> opener) {
  return std::exchange(Openers()[static_cast<std::size_t>(window)], std::move(opener));
}

void PdCalb_Show() {
  if (!Open(EvalWindow::PdCalb)) core::gEnergyCalOpen = false;
}

void FrmTempCor_Show() { Open(EvalWindow::FrmTempCor); }

void EdOptn_Show() { Open(EvalWindow::EdOptn); }

void frmQUM_Show() { Open(EvalWindow::frmQUM); }

void formProcessFPSetup_Show() { Open(EvalWindow::formProcessFPSetup); }

}  // namespace q5::eval
