// Q5KORU: the desktop companion of the hand-held XRF analyser.
#include "main_window/startup.h"

int main(int argc, char** argv) { return q5::app::Main(argc, argv); }
