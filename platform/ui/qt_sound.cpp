#include "platform/ui/qt_sound.h"

#include <dlfcn.h>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <string>

#include "platform/ui/sound_output.h"
#include "platform/win32/clock.h"
#include "platform/win32/system.h"

namespace q5::ui {

namespace {

// A RIFF file of the WAVE form. The decoder reads the rest when it loads the file, after the call
// has returned; this keeps a plainly wrong file from counting as played.
bool WaveFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(12);
  return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

// The output module's entries, loaded on the first call; both null when the module or the
// multimedia libraries are missing, and then nothing plays.
struct Output {
  SoundOutputPresentEntry present = nullptr;
  SoundPlayEntry play = nullptr;
};

const Output& OutputModule() {
  static const Output output = [] {
    Output found;
    const std::string path = win32::ProgramFolder() + "/" + kSoundOutputModule;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return found;
    found.present = reinterpret_cast<SoundOutputPresentEntry>(::dlsym(handle, kSoundOutputPresentEntry));
    found.play = reinterpret_cast<SoundPlayEntry>(::dlsym(handle, kSoundPlayEntry));
    if (found.present == nullptr || found.play == nullptr) found = Output{};
    return found;
  }();
  return output;
}

}  // namespace

bool QtSound::OutputPresent() {
  if (QCoreApplication::instance() == nullptr) return false;
  const Output& output = OutputModule();
  return output.present != nullptr && output.present();
}

bool QtSound::PlaySoundAsync(const std::string& path) {
  QCoreApplication* const app = QCoreApplication::instance();
  if (app == nullptr || path.empty()) return false;
  const QFileInfo file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.isFile() || !WaveFile(file.filePath())) return false;
  const Output& output = OutputModule();
  return output.play != nullptr && output.play(file.absoluteFilePath());
}

void QtSound::Beep(int /*frequencyHz*/, int durationMs) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  // Every bell is a request flushed to the display at once; a group conversion asks for one after
  // each of its files, far faster than one bell can follow another.
  const std::int64_t now = win32::TickMs();
  if (bellsRung_ > 0 && now - bellAtMs_ < bellLengthMs_) return;
  QApplication::beep();
  ++bellsRung_;
  bellAtMs_ = now;
  bellLengthMs_ = durationMs;
}

}  // namespace q5::ui
