#include "program/upper_services.h"

#include <utility>

namespace q5::core {

namespace {

UpperServices& Installed() {
  static UpperServices services;
  return services;
}

}  // namespace

UpperServices SetUpperServices(UpperServices services) { return std::exchange(Installed(), std::move(services)); }

const UpperServices& CurrentUpperServices() { return Installed(); }

}  // namespace q5::core
