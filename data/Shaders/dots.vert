#version 120
// Normal and model position for per-pixel lighting; the clip vertex keeps the
// view's clip planes working.
varying vec3 normal;
varying vec3 objectPosition;

void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  normal = normalize(gl_NormalMatrix * gl_Normal);
  objectPosition = gl_Vertex.xyz;
  gl_FrontColor = gl_Color;
  gl_BackColor = gl_Color;
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_ClipVertex = eye;
  gl_Position = ftransform();
}
