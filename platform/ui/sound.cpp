#include "platform/ui/sound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace q5::ui {

namespace {

Sound*& Installed() {
  static Sound* installed = nullptr;
  return installed;
}

// The sound playing now. The application owns it, so it never outlives the application; the
// pointer goes null when it is deleted.
QPointer<QSoundEffect>& Playing() {
  static QPointer<QSoundEffect> playing;
  return playing;
}

// A RIFF file of the WAVE form. The decoder reads the rest when it loads the file, after the call
// has returned; this keeps a plainly wrong file from counting as played.
bool WaveFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(12);
  return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

// Lets the effect go once it has played, or once its file proved undecodable.
void ReleaseWhenDone(QSoundEffect* effect) {
  QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
    if (!effect->isPlaying()) effect->deleteLater();
  });
  QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
    if (effect->status() == QSoundEffect::Error) effect->deleteLater();
  });
}

}  // namespace

bool QtSound::OutputPresent() {
  return QCoreApplication::instance() != nullptr && !QMediaDevices::defaultAudioOutput().isNull();
}

bool QtSound::PlaySoundAsync(const std::string& path) {
  QCoreApplication* const app = QCoreApplication::instance();
  if (app == nullptr || path.empty()) return false;
  const QFileInfo file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.isFile() || !WaveFile(file.filePath())) return false;
  // Without an output the effect would claim to play into nothing.
  const QAudioDevice output = QMediaDevices::defaultAudioOutput();
  if (output.isNull()) return false;

  // One sound at a time: the new one cuts the old one short.
  if (QSoundEffect* before = Playing()) {
    before->stop();
    before->deleteLater();
  }
  auto* effect = new QSoundEffect(output, app);
  ReleaseWhenDone(effect);
  effect->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
  // Loading runs on; the effect starts as soon as the file is decoded.
  effect->play();
  Playing() = effect;
  return true;
}

void QtSound::Beep(int /*frequencyHz*/, int /*durationMs*/) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  QApplication::beep();
  ++bellsRung_;
}

Sound& CurrentSound() {
  if (Sound* installed = Installed()) return *installed;
  static QtSound qt;
  return qt;
}

Sound* SetSound(Sound* sound) {
  Sound* before = Installed();
  Installed() = sound;
  return before;
}

}  // namespace q5::ui
