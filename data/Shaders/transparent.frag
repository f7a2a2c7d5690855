#version 120
// A see-through surface: lit colour with a low, view-dependent alpha.
varying vec3 normal;

void main() {
  vec3 n = normalize(gl_FrontFacing ? normal : -normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  // The view looks down -z (the camera sits in the projection): an infinite viewer.
  vec3 v = vec3(0.0, 0.0, 1.0);
  float diffuse = max(dot(n, l), 0.0);
  float facing = abs(dot(n, v));
  vec3 color = gl_Color.rgb * (0.3 + 0.7 * diffuse);
  gl_FragColor = vec4(color, gl_Color.a * mix(0.6, 0.2, facing));
}
