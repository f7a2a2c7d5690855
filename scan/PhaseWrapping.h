// N-step phase wrapping (N = 3, 4, 5, 7): N grey frames become the wrapped phase in
// cycles, the valid and modulation masks and, from a colour frame, the texture.
// Every pixel is computed on its own, in 32-bit float.
#pragma once

#include <opencv2/core/mat.hpp>

// Frames are CV_8UC1 of one size, the colour frame CV_8UC3 (blue, green, red) of that
// size. Required outputs (phase CV_32FC1, masks CV_8UC1) and the optional ones that are
// given (texture CV_32FC3, copies) must already be continuous maps of the frames' size:
// a call that does not fit writes nothing and returns false.
bool WrapPhase3Step(const cv::Mat& i1, const cv::Mat& i2, const cv::Mat& i3, const cv::Mat* colour,
                    cv::Mat& phase, cv::Mat* texture, cv::Mat& validMask, cv::Mat& modulationMask,
                    cv::Mat* phaseCopy, cv::Mat* validCopy, cv::Mat* modulationCopy, float modulationThreshold,
                    float rangeThreshold);
bool WrapPhase4Step(const cv::Mat& i1, const cv::Mat& i2, const cv::Mat& i3, const cv::Mat& i4,
                    const cv::Mat* colour, cv::Mat& phase, cv::Mat* texture, cv::Mat& validMask,
                    cv::Mat& modulationMask, cv::Mat* phaseCopy, cv::Mat* validCopy, cv::Mat* modulationCopy,
                    float modulationThreshold, float rangeThreshold);
bool WrapPhase5Step(const cv::Mat& i1, const cv::Mat& i2, const cv::Mat& i3, const cv::Mat& i4,
                    const cv::Mat& i5, const cv::Mat* colour, cv::Mat& phase, cv::Mat* texture,
                    cv::Mat& validMask, cv::Mat& modulationMask, cv::Mat* phaseCopy, cv::Mat* validCopy,
                    cv::Mat* modulationCopy, float modulationThreshold, float rangeThreshold);
bool WrapPhase7Step(const cv::Mat& i1, const cv::Mat& i2, const cv::Mat& i3, const cv::Mat& i4,
                    const cv::Mat& i5, const cv::Mat& i6, const cv::Mat& i7, const cv::Mat* colour,
                    cv::Mat& phase, cv::Mat* texture, cv::Mat& validMask, cv::Mat& modulationMask,
                    cv::Mat* phaseCopy, cv::Mat* validCopy, cv::Mat* modulationCopy, float modulationThreshold,
                    float rangeThreshold);

// The same for a step count chosen at run time: frames[0 .. steps-1]; false for a count
// other than 3, 4, 5 or 7.
bool WrapPhaseSteps(int steps, const cv::Mat* frames, const cv::Mat* colour, cv::Mat& phase, cv::Mat* texture,
                    cv::Mat& validMask, cv::Mat& modulationMask, cv::Mat* phaseCopy, cv::Mat* validCopy,
                    cv::Mat* modulationCopy, float modulationThreshold, float rangeThreshold);

// The virtual scanner's pass: object frames into gObjectMaps (texture when that map
// exists and colour is given, copies into gDisplayMaps when they exist), reference
// frames into gReferenceMaps (wrapped phase copied into gWrappedReferencePhase when it
// exists), both with the 4-step formulas. False when a half does not fit.
bool WrapPhase4StepObjectAndReference(const cv::Mat& o1, const cv::Mat& o2, const cv::Mat& o3, const cv::Mat& o4,
                                      const cv::Mat* colour, const cv::Mat& r1, const cv::Mat& r2,
                                      const cv::Mat& r3, const cv::Mat& r4, float modulationThreshold,
                                      float rangeThreshold);
