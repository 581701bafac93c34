/*
 * Forwards tones and waits to the current backend; with none, each call returns at once, even
 * delay.
 */
#include "speaker.h"

#include "backend.h"

namespace pc {

void sound(int hertz) {
    if (Backend* b = backend()) b->tone_on(hertz);
}

void no_sound() {
    if (Backend* b = backend()) b->tone_off();
}

void delay(int ms) {
    if (Backend* b = backend()) {
        b->present();
        b->sleep_ms(ms);
    }
}

}  // namespace pc
