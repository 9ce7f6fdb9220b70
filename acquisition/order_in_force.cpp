#include "acquisition/order_in_force.h"

#include <optional>

#include "program/globals.h"

namespace q5::acq {
namespace {

std::optional<OrderInForce>& Current() {
  static std::optional<OrderInForce> order;
  return order;
}

bool gUnattended = false;

}  // namespace

void Order_Arm(const std::string& name) {
  Current().emplace();
  Current()->name = name;
}

std::string Order_End() {
  std::optional<OrderInForce>& order = Current();
  std::string text;
  if (order && order->runsStarted == 0) {
    text = "The order for " + order->name + " ended before its run started (a newer order came first).";
  }
  order.reset();
  return text;
}

const OrderInForce* Order_Current() {
  // The window's own sequence (or none) replaces the order's: only the order armed its automatic start.
  if (!core::gSeqAutoStart) return nullptr;
  return Current() ? &*Current() : nullptr;
}

void Order_RunStarted() {
  if (!Order_Current()) return;
  ++Current()->runsStarted;
  Current()->runUnderWay = true;
}

void Order_RunEnded() {
  if (Current()) Current()->runUnderWay = false;
}

bool Order_RunUnderWay() { return Order_Current() != nullptr && Current()->runUnderWay; }

void Order_Wrote(const std::string& path) {
  if (!Current()) return;
  Current()->written.insert(path);
}

bool Order_MadeFile(const std::string& path) {
  if (!Current()) return false;
  return Current()->written.count(path) != 0;
}

void Stop_SetUnattended(bool unattended) { gUnattended = unattended; }

bool Stop_Unattended() { return gUnattended; }

}  // namespace q5::acq
