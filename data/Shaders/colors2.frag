#version 120
// Normal gradient: the surface direction shown as colour.
varying vec3 normal;

void main() {
  vec3 n = normalize(gl_FrontFacing ? normal : -normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  float diffuse = max(dot(n, l), 0.0);
  vec3 color = (0.5 + 0.5 * n) * (0.55 + 0.45 * diffuse);
  gl_FragColor = vec4(color, gl_Color.a);
}
