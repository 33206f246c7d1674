/*
 * Builds the route traveller's annotation at a coordinate, in its default pose.
 */
#include "WalkingTravelerAnnotation.h"

WalkingTravelerAnnotation::WalkingTravelerAnnotation(mapcanvas::Coordinate coordinate) : Annotation(coordinate) {}
WalkingTravelerAnnotation::~WalkingTravelerAnnotation() = default;
