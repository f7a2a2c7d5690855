// The scanning module's commands for saved picture sets, the reference phase, the
// phase pictures and the scan exports: each asks for a file and calls its core
// (OfflineScan.h, PhasePictures.h, ScanPlyExport.h). The scanning window's buttons call
// these with the thresholds they read.
#pragma once

// Offline scans: PrepareOfflineConversion, then the set from the chosen file.
void ScanFromImages3(float modulationThreshold, float rangeThreshold);
void ScanFromImages4(float modulationThreshold, float rangeThreshold);
void ScanFromImages5(float modulationThreshold, float rangeThreshold);
void ScanFromImages7(float modulationThreshold, float rangeThreshold);
void ScanFromImagesWithReference3(float modulationThreshold, float rangeThreshold);
void ScanFromImagesWithReference4(float modulationThreshold, float rangeThreshold);
void ScanFromImagesWithReference5(float modulationThreshold, float rangeThreshold);
void ScanFromImagesWithReference7(float modulationThreshold, float rangeThreshold);
// Steps from the item's number (3, 4, 5, 7); runs PrepareOfflineConversion first.
void RunOfflineScan(int steps, bool withReference, float modulationThreshold, float rangeThreshold);

// The first set flag in the order 3, 4, 5, 7 decides the step count.
void LoadReferencePhase(float modulationThreshold, float rangeThreshold, bool threeStep, bool fourStep,
                        bool fiveStep, bool sevenStep);

// "Save All" of "Display and Save Phases".
void SaveAllPhaseImages();

// The "Export" choice's items.
void ExportScanTrianglesCcw();
void ExportScanTrianglesCw();
void ExportScanPointCloud();
