// One installable service of the user interface: the installed one while there is one, else the
// fallback. Free of Qt.
#pragma once

#include <utility>

namespace q5::ui {

template <class Service>
class SeamSlot {
 public:
  explicit SeamSlot(Service& fallback) : fallback_(fallback) {}

  Service& Current() const { return installed_ != nullptr ? *installed_ : fallback_; }
  // Installs service (null: back to the fallback) and answers the one installed before (null for the
  // fallback). The caller keeps it alive while installed.
  Service* Install(Service* service) { return std::exchange(installed_, service); }

 private:
  Service& fallback_;
  Service* installed_ = nullptr;
};

}  // namespace q5::ui
