#include "sndplaysound.h"

bool sndPlaySoundA(const char *, unsigned)
{
    return false; // placeholder until the player lands
}
