// The sound output module: wave files played through the multimedia module. The program loads it
// on its first sound, so the multimedia libraries are not loaded at start.
#include "platform/ui/sound_output.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace {

// The sound playing now. The application owns it, so it never outlives the application; the
// pointer goes null when it is deleted.
QPointer<QSoundEffect>& Playing() {
  static QPointer<QSoundEffect> playing;
  return playing;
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

extern "C" __attribute__((visibility("default"))) bool q5_sound_output_present() {
  return !QMediaDevices::defaultAudioOutput().isNull();
}

extern "C" __attribute__((visibility("default"))) bool q5_sound_play(const QString& absolutePath) {
  // Without an output the effect would claim to play into nothing.
  const QAudioDevice output = QMediaDevices::defaultAudioOutput();
  if (output.isNull()) return false;

  // One sound at a time: the new one cuts the old one short.
  if (QSoundEffect* before = Playing()) {
    before->stop();
    before->deleteLater();
  }
  auto* effect = new QSoundEffect(output, QCoreApplication::instance());
  ReleaseWhenDone(effect);
  effect->setSource(QUrl::fromLocalFile(absolutePath));
  // Loading runs on; the effect starts as soon as the file is decoded.
  effect->play();
  Playing() = effect;
  return true;
}
