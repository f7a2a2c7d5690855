#version 120
// Glass: pale blue, nearly clear where the surface faces the eye, bright at the rims.
varying vec3 normal;

void main() {
  vec3 n = normalize(gl_FrontFacing ? normal : -normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  // The view looks down -z (the camera sits in the projection): an infinite viewer.
  vec3 v = vec3(0.0, 0.0, 1.0);
  float facing = abs(dot(n, v));
  float rim = pow(1.0 - facing, 3.0);
  float specular = pow(max(dot(reflect(-l, n), v), 0.0), 60.0);
  vec3 tint = vec3(0.55, 0.75, 0.95);
  vec3 color = tint * (0.25 + 0.75 * rim) + vec3(specular);
  gl_FragColor = vec4(color, clamp(0.15 + 0.7 * rim + specular, 0.0, 1.0));
}
