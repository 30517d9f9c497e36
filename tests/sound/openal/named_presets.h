/*
 * Supplies the expected values for reverb preset tests as two constant tables that share one row
 * type: a text name beside a full property record. The first table lists the names that must
 * select a preset; a test asks for each name in turn and compares what the effect object then
 * holds with the row's record. The second table lists records that must not turn up under any
 * name. The records expand from the macros of OpenAL's preset header, so no number is typed here
 * and a wrong value in the engine shows as a difference. The tables are read-only and need no
 * set-up call.
 */
#pragma once

// The reverb presets' script names beside the library's preset each one must
// hold, and the library's presets that no name selects, under names a script
// might try for them. The library's header is the oracle.

#include <AL/efx-presets.h>

#include "sound/sound_effect.h"

namespace soundtest {

// The rows rely on this being a plain aggregate with the name first. Each library macro expands to
// a braced list of values, so in the row {"cave", EFX_REVERB_PRESET_CAVE} the literal fills the
// name and the inner braces fill the record. A constructor, a private member or another member
// order would stop the rows from compiling. A preset belongs in one table only: the first table's
// length is checked to be 95 and so is the size of the engine's own map, so a new script name
// changes the row, the map and both checks together.
struct NamedPreset
{
    // Points at a string literal, which lives as long as the program, so a row owns nothing and
    // copies freely. Spelling and capitals matter, and the name cannot be derived from the macro
    // by one rule: "sportsGymnasium" stands beside SPORT_GYMNASIUM, and "domedSaintPauls" beside
    // DOME_SAINTPAULS, while "domeTomb" keeps the plain word. The second table capitalises
    // differently as well, with "icepalaceCupboard" there against "icePalaceHall" in the first.
    const char* name;
    // Held by value with all 23 fields of the EAX reverb, the two panning fields being vectors of
    // three floats. The record stays complete even for a run on the standard reverb; the test cuts
    // it down to the 13 fields that reverb has before comparing. Comparison is bit by bit, so a
    // record must keep exactly the library's floats: a rounded value, or a zero of the other sign,
    // would count as a different preset.
    EFXEAXREVERBPROPERTIES properties;
};

// Each script name beside the library's preset it stands for.
inline const NamedPreset kNamedPresets[] = {
    {"generic", EFX_REVERB_PRESET_GENERIC},
    {"paddedCell", EFX_REVERB_PRESET_PADDEDCELL},
    {"room", EFX_REVERB_PRESET_ROOM},
    {"bathroom", EFX_REVERB_PRESET_BATHROOM},
    {"livingRoom", EFX_REVERB_PRESET_LIVINGROOM},
    {"stoneRoom", EFX_REVERB_PRESET_STONEROOM},
    {"auditorium", EFX_REVERB_PRESET_AUDITORIUM},
    {"concertHall", EFX_REVERB_PRESET_CONCERTHALL},
    {"cave", EFX_REVERB_PRESET_CAVE},
    {"arena", EFX_REVERB_PRESET_ARENA},
    {"hangar", EFX_REVERB_PRESET_HANGAR},
    {"carpetedHallway", EFX_REVERB_PRESET_CARPETEDHALLWAY},
    {"hallway", EFX_REVERB_PRESET_HALLWAY},
    {"stoneCorridor", EFX_REVERB_PRESET_STONECORRIDOR},
    {"alley", EFX_REVERB_PRESET_ALLEY},
    {"forest", EFX_REVERB_PRESET_FOREST},
    {"city", EFX_REVERB_PRESET_CITY},
    {"mountains", EFX_REVERB_PRESET_MOUNTAINS},
    {"quarry", EFX_REVERB_PRESET_QUARRY},
    {"plain", EFX_REVERB_PRESET_PLAIN},
    {"parkingLot", EFX_REVERB_PRESET_PARKINGLOT},
    {"sewerPipe", EFX_REVERB_PRESET_SEWERPIPE},
    {"underWater", EFX_REVERB_PRESET_UNDERWATER},
    {"drugged", EFX_REVERB_PRESET_DRUGGED},
    {"dizzy", EFX_REVERB_PRESET_DIZZY},
    {"psychotic", EFX_REVERB_PRESET_PSYCHOTIC},
    {"castleSmallRoom", EFX_REVERB_PRESET_CASTLE_SMALLROOM},
    {"castleMediumRoom", EFX_REVERB_PRESET_CASTLE_MEDIUMROOM},
    {"castleLargeRoom", EFX_REVERB_PRESET_CASTLE_LARGEROOM},
    {"castleHall", EFX_REVERB_PRESET_CASTLE_HALL},
    {"castleCupboard", EFX_REVERB_PRESET_CASTLE_CUPBOARD},
    {"castleCourtyard", EFX_REVERB_PRESET_CASTLE_COURTYARD},
    {"castleAlcove", EFX_REVERB_PRESET_CASTLE_ALCOVE},
    {"factoryHall", EFX_REVERB_PRESET_FACTORY_HALL},
    {"factoryShortPassage", EFX_REVERB_PRESET_FACTORY_SHORTPASSAGE},
    {"factoryLongPassage", EFX_REVERB_PRESET_FACTORY_LONGPASSAGE},
    {"factorySmallRoom", EFX_REVERB_PRESET_FACTORY_SMALLROOM},
    {"factoryMediumRoom", EFX_REVERB_PRESET_FACTORY_MEDIUMROOM},
    {"factoryLargeRoom", EFX_REVERB_PRESET_FACTORY_LARGEROOM},
    {"icePalaceAlcove", EFX_REVERB_PRESET_ICEPALACE_ALCOVE},
    {"icePalaceHall", EFX_REVERB_PRESET_ICEPALACE_HALL},
    {"icePalaceLargeRoom", EFX_REVERB_PRESET_ICEPALACE_LARGEROOM},
    {"icePalaceMediumRoom", EFX_REVERB_PRESET_ICEPALACE_MEDIUMROOM},
    {"icePalaceSmallRoom", EFX_REVERB_PRESET_ICEPALACE_SMALLROOM},
    {"spaceStationSmallRoom", EFX_REVERB_PRESET_SPACESTATION_SMALLROOM},
    {"spaceStationMediumRoom", EFX_REVERB_PRESET_SPACESTATION_MEDIUMROOM},
    {"spaceStationLargeRoom", EFX_REVERB_PRESET_SPACESTATION_LARGEROOM},
    {"spaceStationHall", EFX_REVERB_PRESET_SPACESTATION_HALL},
    {"spaceStationCupboard", EFX_REVERB_PRESET_SPACESTATION_CUPBOARD},
    {"spaceStationAlcove", EFX_REVERB_PRESET_SPACESTATION_ALCOVE},
    {"woodenAlcove", EFX_REVERB_PRESET_WOODEN_ALCOVE},
    {"woodenHall", EFX_REVERB_PRESET_WOODEN_HALL},
    {"woodenCupboard", EFX_REVERB_PRESET_WOODEN_CUPBOARD},
    {"woodenSmallRoom", EFX_REVERB_PRESET_WOODEN_SMALLROOM},
    {"woodenMediumRoom", EFX_REVERB_PRESET_WOODEN_MEDIUMROOM},
    {"woodenLargeRoom", EFX_REVERB_PRESET_WOODEN_LARGEROOM},
    {"sportsEmptyStadium", EFX_REVERB_PRESET_SPORT_EMPTYSTADIUM},
    {"sportsSquashCourt", EFX_REVERB_PRESET_SPORT_SQUASHCOURT},
    {"sportsSmallSwimmingPool", EFX_REVERB_PRESET_SPORT_SMALLSWIMMINGPOOL},
    {"sportsLargeSwimmingPool", EFX_REVERB_PRESET_SPORT_LARGESWIMMINGPOOL},
    {"sportsGymnasium", EFX_REVERB_PRESET_SPORT_GYMNASIUM},
    {"sportsFullStadium", EFX_REVERB_PRESET_SPORT_FULLSTADIUM},
    {"sportsStadiumTannoy", EFX_REVERB_PRESET_SPORT_STADIUMTANNOY},
    {"prefabWorkshop", EFX_REVERB_PRESET_PREFAB_WORKSHOP},
    {"prefabSchoolroom", EFX_REVERB_PRESET_PREFAB_SCHOOLROOM},
    {"prefabOutHouse", EFX_REVERB_PRESET_PREFAB_OUTHOUSE},
    {"prefabCaravan", EFX_REVERB_PRESET_PREFAB_CARAVAN},
    {"prefabPractiseRoom", EFX_REVERB_PRESET_PREFAB_PRACTISEROOM},
    {"domeTomb", EFX_REVERB_PRESET_DOME_TOMB},
    {"pipeSmall", EFX_REVERB_PRESET_PIPE_SMALL},
    {"domedSaintPauls", EFX_REVERB_PRESET_DOME_SAINTPAULS},
    {"pipeLongThin", EFX_REVERB_PRESET_PIPE_LONGTHIN},
    {"pipeLarge", EFX_REVERB_PRESET_PIPE_LARGE},
    {"pipeResonant", EFX_REVERB_PRESET_PIPE_RESONANT},
    {"outdoorsBackyard", EFX_REVERB_PRESET_OUTDOORS_BACKYARD},
    {"outdoorsRollingPlains", EFX_REVERB_PRESET_OUTDOORS_ROLLINGPLAINS},
    {"outdoorsDeepCanyon", EFX_REVERB_PRESET_OUTDOORS_DEEPCANYON},
    {"outdoorsCreek", EFX_REVERB_PRESET_OUTDOORS_CREEK},
    {"outdoorsValley", EFX_REVERB_PRESET_OUTDOORS_VALLEY},
    {"moodHeaven", EFX_REVERB_PRESET_MOOD_HEAVEN},
    {"moodHell", EFX_REVERB_PRESET_MOOD_HELL},
    {"moodMemory", EFX_REVERB_PRESET_MOOD_MEMORY},
    {"drivingCommentator", EFX_REVERB_PRESET_DRIVING_COMMENTATOR},
    {"drivingPitGarage", EFX_REVERB_PRESET_DRIVING_PITGARAGE},
    {"drivingFullGrandstand", EFX_REVERB_PRESET_DRIVING_FULLGRANDSTAND},
    {"drivingEmptyGrandstand", EFX_REVERB_PRESET_DRIVING_EMPTYGRANDSTAND},
    {"drivingTunnel", EFX_REVERB_PRESET_DRIVING_TUNNEL},
    {"cityStreets", EFX_REVERB_PRESET_CITY_STREETS},
    {"citySubway", EFX_REVERB_PRESET_CITY_SUBWAY},
    {"cityMuseum", EFX_REVERB_PRESET_CITY_MUSEUM},
    {"cityLibrary", EFX_REVERB_PRESET_CITY_LIBRARY},
    {"cityUnderpass", EFX_REVERB_PRESET_CITY_UNDERPASS},
    {"dustyRoom", EFX_REVERB_PRESET_DUSTYROOM},
    {"chapel", EFX_REVERB_PRESET_CHAPEL},
    {"smallWaterRoom", EFX_REVERB_PRESET_SMALLWATERROOM},
};

// The library's presets that no name selects, under the names a script
// might try for them.
inline const NamedPreset kUnnamedPresets[] = {
    {"castleShortpassage", EFX_REVERB_PRESET_CASTLE_SHORTPASSAGE},
    {"castleLongpassage", EFX_REVERB_PRESET_CASTLE_LONGPASSAGE},
    {"factoryCupboard", EFX_REVERB_PRESET_FACTORY_CUPBOARD},
    {"factoryCourtyard", EFX_REVERB_PRESET_FACTORY_COURTYARD},
    {"factoryAlcove", EFX_REVERB_PRESET_FACTORY_ALCOVE},
    {"icepalaceShortpassage", EFX_REVERB_PRESET_ICEPALACE_SHORTPASSAGE},
    {"icepalaceLongpassage", EFX_REVERB_PRESET_ICEPALACE_LONGPASSAGE},
    {"icepalaceCupboard", EFX_REVERB_PRESET_ICEPALACE_CUPBOARD},
    {"icepalaceCourtyard", EFX_REVERB_PRESET_ICEPALACE_COURTYARD},
    {"spacestationShortpassage", EFX_REVERB_PRESET_SPACESTATION_SHORTPASSAGE},
    {"spacestationLongpassage", EFX_REVERB_PRESET_SPACESTATION_LONGPASSAGE},
    {"woodenShortpassage", EFX_REVERB_PRESET_WOODEN_SHORTPASSAGE},
    {"woodenLongpassage", EFX_REVERB_PRESET_WOODEN_LONGPASSAGE},
    {"woodenCourtyard", EFX_REVERB_PRESET_WOODEN_COURTYARD},
    {"drivingIncarRacer", EFX_REVERB_PRESET_DRIVING_INCAR_RACER},
    {"drivingIncarSports", EFX_REVERB_PRESET_DRIVING_INCAR_SPORTS},
    {"drivingIncarLuxury", EFX_REVERB_PRESET_DRIVING_INCAR_LUXURY},
    {"cityAbandoned", EFX_REVERB_PRESET_CITY_ABANDONED},
};

} // namespace soundtest
