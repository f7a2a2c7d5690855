#version 120
// Wood: rings around the model's vertical axis with a little waviness, lit by light 0.
varying vec3 normal;
varying vec3 objectPosition;

void main() {
  vec3 n = normalize(gl_FrontFacing ? normal : -normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  // The view looks down -z (the camera sits in the projection): an infinite viewer.
  vec3 v = vec3(0.0, 0.0, 1.0);
  float size = max(length(objectPosition), 1e-6);
  vec3 p = objectPosition / size;
  float radius = length(p.xz) + 0.05 * sin(p.y * 9.0 + p.x * 4.0);
  float ring = fract(radius * 9.0);
  float grain = smoothstep(0.0, 0.25, ring) * (1.0 - smoothstep(0.6, 1.0, ring));
  vec3 light = vec3(0.80, 0.56, 0.32);
  vec3 dark = vec3(0.45, 0.26, 0.11);
  vec3 wood = mix(dark, light, grain);
  float diffuse = max(dot(n, l), 0.0);
  float specular = pow(max(dot(reflect(-l, n), v), 0.0), 20.0) * 0.2;
  gl_FragColor = vec4(wood * (0.25 + 0.75 * diffuse) + vec3(specular), 1.0);
}
