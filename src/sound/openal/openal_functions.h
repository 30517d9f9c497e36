#pragma once

// The OpenAL entry points the sound engine calls, gathered in one table that
// points at the library. Every OpenAL call of the engine goes through it, so
// that a test can replace a single entry to stand in for what the library on
// this system cannot do (another device, a refused context, no EAX reverb),
// while everything else stays the real library.

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <cstdint>
#include <string>

struct OpenAlFunctions
{
    decltype(&::alcOpenDevice) alcOpenDevice = &::alcOpenDevice;
    decltype(&::alcCloseDevice) alcCloseDevice = &::alcCloseDevice;
    decltype(&::alcCreateContext) alcCreateContext = &::alcCreateContext;
    decltype(&::alcDestroyContext) alcDestroyContext = &::alcDestroyContext;
    decltype(&::alcMakeContextCurrent) alcMakeContextCurrent = &::alcMakeContextCurrent;
    decltype(&::alcProcessContext) alcProcessContext = &::alcProcessContext;
    decltype(&::alcGetError) alcGetError = &::alcGetError;
    decltype(&::alcGetString) alcGetString = &::alcGetString;
    decltype(&::alcIsExtensionPresent) alcIsExtensionPresent = &::alcIsExtensionPresent;
    decltype(&::alcGetProcAddress) alcGetProcAddress = &::alcGetProcAddress;

    decltype(&::alGetError) alGetError = &::alGetError;
    decltype(&::alGetString) alGetString = &::alGetString;
    decltype(&::alGetEnumValue) alGetEnumValue = &::alGetEnumValue;
    decltype(&::alGetProcAddress) alGetProcAddress = &::alGetProcAddress;
    decltype(&::alListener3f) alListener3f = &::alListener3f;

    decltype(&::alGenBuffers) alGenBuffers = &::alGenBuffers;
    decltype(&::alDeleteBuffers) alDeleteBuffers = &::alDeleteBuffers;
    decltype(&::alBufferData) alBufferData = &::alBufferData;

    decltype(&::alGenSources) alGenSources = &::alGenSources;
    decltype(&::alDeleteSources) alDeleteSources = &::alDeleteSources;
    decltype(&::alSourcePlay) alSourcePlay = &::alSourcePlay;
    decltype(&::alSourceStop) alSourceStop = &::alSourceStop;
    decltype(&::alSourcei) alSourcei = &::alSourcei;
    decltype(&::alSourcef) alSourcef = &::alSourcef;
    decltype(&::alSource3f) alSource3f = &::alSource3f;
    decltype(&::alSource3i) alSource3i = &::alSource3i;
    decltype(&::alGetSourcei) alGetSourcei = &::alGetSourcei;
    decltype(&::alGetSourcef) alGetSourcef = &::alGetSourcef;
    decltype(&::alSourceQueueBuffers) alSourceQueueBuffers = &::alSourceQueueBuffers;
    decltype(&::alSourceUnqueueBuffers) alSourceUnqueueBuffers = &::alSourceUnqueueBuffers;
};

// The table in use; tests change entries and put the library back with
// resetOpenAl().
OpenAlFunctions& openAl();
void resetOpenAl();

// The text OpenAL gives for an error of the current context, or of a device.
std::string alErrorText(ALenum error);
std::string alcErrorText(ALCdevice* device);
