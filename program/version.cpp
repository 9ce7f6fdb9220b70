/*
 * Holds the run-time revision, starting at kVersionRevision; only SetVersionRevision changes it.
 */
#include "program/version.h"

namespace q5::core {

namespace {

int gRevision = kVersionRevision;

}  // namespace

int VersionRevision() { return gRevision; }

void SetVersionRevision(int revision) { gRevision = revision; }

}  // namespace q5::core
