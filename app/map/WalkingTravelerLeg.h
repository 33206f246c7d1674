#pragma once

#include "vision/MapCoordinate.h"
#include "MapTravelerLegPlan.h"

#include <QUuid>

#include <optional>

// One leg of route playback as the page hands it to the walker: a new token is a new leg, a copy
// with another `paused` is the same leg frozen or thawed.
struct WalkingTravelerLeg {
  QUuid token = QUuid::createUuid();
  bool active = false;  // false: no traveller on the map
  double fromLat = 0, fromLon = 0;
  double toLat = 0, toLon = 0;
  double duration = 0;        // walk time when the plan gives none; under 0.08 s the figure jumps
  double targetAltitude = 0;  // camera altitude on arrival; the camera follows only above 80 m
  std::optional<MapTravelerLegPlan> plan;  // none: the walker plans the leg itself
  bool reduceMotion = false;
  bool paused = false;

  MapCoordinate fromCoord() const { return {fromLat, fromLon}; }
  MapCoordinate toCoord() const { return {toLat, toLon}; }
  WalkingTravelerLeg withPaused(bool value) const {
    WalkingTravelerLeg copy = *this;
    copy.paused = value;
    return copy;
  }
  // Standing at a place: from and to the same point, no walk.
  static WalkingTravelerLeg standing(MapCoordinate at, bool active, bool reduceMotion, bool paused) {
    WalkingTravelerLeg leg;
    leg.active = active;
    leg.fromLat = leg.toLat = at.latitude;
    leg.fromLon = leg.toLon = at.longitude;
    leg.reduceMotion = reduceMotion;
    leg.paused = paused;
    return leg;
  }
  // The traveller taken off the map; one token for the program's run.
  static const WalkingTravelerLeg& hidden() {
    static const WalkingTravelerLeg leg;
    return leg;
  }

  bool operator==(const WalkingTravelerLeg&) const = default;
};
