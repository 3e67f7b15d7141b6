#pragma once

#include <functional>

#include "contrast/tic/models.h"

namespace qef {

using TicObjective = std::function<double(const TicParameters&)>;

// A quasi-Newton search (Davidon-Fletcher-Powell) of at most 100 line searches, each of which keeps
// all parameters positive. A start without a slope is returned as it is, and NaN propagates.
TicParameters TicMinimize(const TicObjective& objective, const TicParameters& start);

}  // namespace qef
