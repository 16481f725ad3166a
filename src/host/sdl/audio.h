// The PC speaker on SDL audio: a square wave at the requested frequency, started and stopped
// with a short ramp so that neither end clicks. Without an audio device the speaker is silent.
#pragma once

void speaker_open();            // main thread, once; failure leaves the speaker silent
void speaker_close();           // main thread
void speaker_tone(unsigned hz); // any thread; 0 is silence
