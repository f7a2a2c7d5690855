#version 120
// Colour gradient: a hue that follows the direction from the model's centre,
// blended with the vertex colour and lit by light 0.
varying vec3 normal;
varying vec3 objectPosition;

vec3 hue(float h) {
  vec3 k = abs(fract(vec3(h) + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0;
  return clamp(k, 0.0, 1.0);
}

void main() {
  vec3 n = normalize(gl_FrontFacing ? normal : -normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  float diffuse = max(dot(n, l), 0.0);
  vec3 d = length(objectPosition) > 0.0 ? normalize(objectPosition) : vec3(0.0, 1.0, 0.0);
  vec3 gradient = hue(0.5 + 0.35 * d.y + 0.15 * d.x);
  vec3 color = mix(gl_Color.rgb, gradient, 0.75) * (0.25 + 0.75 * diffuse);
  gl_FragColor = vec4(color, gl_Color.a);
}
