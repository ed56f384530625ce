#!/usr/bin/env python3
# Writes tick.wav, the click played on every answer: 45 ms of a damped 2.4 kHz tone,
# 48 kHz, mono, 16-bit PCM. Deterministic, so the committed file is reproducible.
# Made with: python3 resources/make_tick.py resources/tick.wav
import math
import struct
import sys
import wave

RATE = 48000
FRAMES = RATE * 45 // 1000


def sample(n):
    t = n / RATE
    attack = min(1.0, n / 48.0)          # 1 ms rise, so the click has no step at its start
    decay = math.exp(-t / 0.008)         # most of the energy is in the first 10 ms
    tail = min(1.0, (FRAMES - n) / 96.0)  # 2 ms fade, so it ends on silence
    return round(0.6 * 32767 * attack * decay * tail * math.sin(2 * math.pi * 2400 * t))


def main(path):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", sample(n)) for n in range(FRAMES)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tick.wav")
