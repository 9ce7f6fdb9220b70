#!/usr/bin/env python3
"""Writes the two short tones the program ships for the start and the end of a sequence run.

    tools/make_tones.py [data folder]          writes SeqRuns_Start.wav and SeqRuns_Stop.wav
    tools/make_tones.py --check [data folder]  exits 1 when the files differ from what it would write

Each tone is two notes, rising for the start and falling for the end, as 16-bit PCM mono at
44100 Hz, a little over a quarter of a second long. Every note fades in and out over a few
milliseconds so it starts and stops without a click. The output depends on nothing but this file.
"""
import io
import math
import pathlib
import struct
import sys
import wave

RATE = 44100
NOTE_MS = 130
GAP_MS = 20
FADE_MS = 8
LEVEL = 0.35  # of full scale: a signal, not an alarm

# (file name, note frequencies in Hz, in playing order)
TONES = [
    ("SeqRuns_Start.wav", (880.0, 1318.5)),
    ("SeqRuns_Stop.wav", (1318.5, 880.0)),
]


def note(frequency: float) -> list[int]:
    count = RATE * NOTE_MS // 1000
    fade = RATE * FADE_MS // 1000
    samples = []
    for i in range(count):
        envelope = min(1.0, i / fade, (count - 1 - i) / fade)
        value = LEVEL * envelope * math.sin(2.0 * math.pi * frequency * i / RATE)
        samples.append(round(value * 32767))
    return samples


def tone_bytes(frequencies) -> bytes:
    samples = []
    for k, frequency in enumerate(frequencies):
        if k > 0:
            samples.extend([0] * (RATE * GAP_MS // 1000))
        samples.extend(note(frequency))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack(f"<{len(samples)}h", *samples))
    return out.getvalue()


def main(argv) -> int:
    check = "--check" in argv
    rest = [a for a in argv if a != "--check"]
    folder = pathlib.Path(rest[0]) if rest else pathlib.Path(__file__).resolve().parent.parent / "data"
    differ = []
    for name, frequencies in TONES:
        wanted = tone_bytes(frequencies)
        path = folder / name
        if check:
            if not path.is_file() or path.read_bytes() != wanted:
                differ.append(name)
        else:
            path.write_bytes(wanted)
    for name in differ:
        print(f"{folder / name} is not what tools/make_tones.py writes")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
