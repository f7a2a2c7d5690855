#version 120
// Cel shading: a warm orange in four flat bands, dark where the surface turns away.
varying vec3 normal;

void main() {
  vec3 n = normalize(gl_FrontFacing ? normal : -normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  // The view looks down -z (the camera sits in the projection): an infinite viewer.
  vec3 v = vec3(0.0, 0.0, 1.0);
  float intensity = dot(n, l);
  float band;
  if (intensity > 0.95)
    band = 1.0;
  else if (intensity > 0.5)
    band = 0.7;
  else if (intensity > 0.25)
    band = 0.45;
  else
    band = 0.25;
  vec3 color = vec3(1.0, 0.55, 0.15) * band;
  if (abs(dot(n, v)) < 0.2) color = vec3(0.1, 0.05, 0.0);
  gl_FragColor = vec4(color, 1.0);
}
