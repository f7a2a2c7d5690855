// The "2D" menu's commands: forty-one operations on the current picture and the image
// commands, each an FLTK callback that ignores its arguments.
#pragma once

class Fl_Widget;

// True when the last opened file is a picture.
bool HasImageExtension();
// One operation of the catalogue (ImageOperations.h) on the last opened picture.
void ApplyImageOperation(int opCode);
// The view hooks of the image tools (texture limit, textures, mesh step).
void InstallImageViewGui();

#define ORVANE_IMAGE_CALLBACK(name) void name(Fl_Widget* = nullptr, void* = nullptr)
ORVANE_IMAGE_CALLBACK(ApplyImageGaussian);
ORVANE_IMAGE_CALLBACK(ApplyImageMedian);
ORVANE_IMAGE_CALLBACK(ApplyImageBlur);
ORVANE_IMAGE_CALLBACK(ApplyImageGradient);
ORVANE_IMAGE_CALLBACK(ApplyImageBlackHat);
ORVANE_IMAGE_CALLBACK(ApplyImageTopHat);
ORVANE_IMAGE_CALLBACK(ApplyImageErode);
ORVANE_IMAGE_CALLBACK(ApplyImageDilate);
ORVANE_IMAGE_CALLBACK(ApplyImageBasicErode);
ORVANE_IMAGE_CALLBACK(ApplyImageBasicDilate);
ORVANE_IMAGE_CALLBACK(ApplyImageOpen);
ORVANE_IMAGE_CALLBACK(ApplyImageClose);
ORVANE_IMAGE_CALLBACK(ApplyImageNegative);
ORVANE_IMAGE_CALLBACK(ApplyImageDotPatterns);
ORVANE_IMAGE_CALLBACK(ApplyImageBoundaryExtraction);
ORVANE_IMAGE_CALLBACK(ApplyImageSobel);
ORVANE_IMAGE_CALLBACK(ApplyImageLaplacian);
ORVANE_IMAGE_CALLBACK(ApplyImageCanny);
ORVANE_IMAGE_CALLBACK(ApplyImageAdaptiveThreshold);
ORVANE_IMAGE_CALLBACK(ApplyImageBorder);
ORVANE_IMAGE_CALLBACK(ApplyImageExtractContours);
ORVANE_IMAGE_CALLBACK(ApplyImageBilateral);
ORVANE_IMAGE_CALLBACK(ApplyImageContrast);
ORVANE_IMAGE_CALLBACK(ApplyImageBrightness);
ORVANE_IMAGE_CALLBACK(ApplyImageRGBToGray);
ORVANE_IMAGE_CALLBACK(ApplyImageEqualizeRGB);
ORVANE_IMAGE_CALLBACK(ApplyImageEqualizeGray);
ORVANE_IMAGE_CALLBACK(ApplyImageFlipHorizontal);
ORVANE_IMAGE_CALLBACK(ApplyImageFlipVertical);
ORVANE_IMAGE_CALLBACK(ApplyImageLightSharpness);
ORVANE_IMAGE_CALLBACK(ApplyImageResize);
ORVANE_IMAGE_CALLBACK(ApplyImageSplitRed);
ORVANE_IMAGE_CALLBACK(ApplyImageSplitGreen);
ORVANE_IMAGE_CALLBACK(ApplyImageSplitBlue);
ORVANE_IMAGE_CALLBACK(ApplyImageLightEmboss);
ORVANE_IMAGE_CALLBACK(ApplyImageHardEmboss);
ORVANE_IMAGE_CALLBACK(ApplyImageHardSharpness);
ORVANE_IMAGE_CALLBACK(ApplyImageGrayEmboss);
ORVANE_IMAGE_CALLBACK(ApplyImageAutoContrast);
ORVANE_IMAGE_CALLBACK(ApplyImageRotate);
ORVANE_IMAGE_CALLBACK(ApplyImagePlotRGB);
ORVANE_IMAGE_CALLBACK(SaveImageWithAppliedFilter);
ORVANE_IMAGE_CALLBACK(RevertToOriginalImage);
ORVANE_IMAGE_CALLBACK(SetCurrentImageAsBackground);
ORVANE_IMAGE_CALLBACK(UnloadBackgroundImage);
#undef ORVANE_IMAGE_CALLBACK
