#pragma once

#include <span>

#include "contrast/tic/models.h"
#include "qef/contrast.h"

namespace qef {

enum TicStatus : int { kTicFailed = -1, kTicDone = 0, kTicTooFewSamples = 1 };

// Fits every model to the first `fitCount` samples and, where that comes out invalid and
// `retryCount` is positive, to that many. Stores the parameters, valid or not.
void TicFit(const TicParameters& gammaStart, const TicSamples& samples, int fitCount,
            int retryCount, TicFitRecord& record);

// Writes a model's curve above the baseline and its figures, or zeros if the model is invalid. The
// record's start index lies inside the samples.
TicStatus TicEvaluateModel(double duration, const TicSamples& samples, const TicFitRecord& record,
                           TicModel model, std::span<double> fitted, TicFitResults& results);

}  // namespace qef
