/*
 * Three embedded JPEG byte arrays, each paired with its length, supply the message-box icons.
 */
#pragma once

extern const unsigned char infoJpeg[];
extern const unsigned int infoJpeg_len;
extern const unsigned char WarningIconJpeg[];
extern const unsigned int WarningIconJpeg_len;
extern const unsigned char erroiconJpeg[];
extern const unsigned int erroiconJpeg_len;
