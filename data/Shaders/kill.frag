#version 120
// A lattice: fragments between the bars are discarded.
varying vec3 normal;

void main() {
  vec2 cell = fract(gl_FragCoord.xy / 12.0);
  if (cell.x > 0.35 && cell.y > 0.35) discard;
  vec3 n = normalize(gl_FrontFacing ? normal : -normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  float diffuse = max(dot(n, l), 0.0);
  gl_FragColor = vec4(gl_Color.rgb * (0.2 + 0.8 * diffuse), gl_Color.a);
}
