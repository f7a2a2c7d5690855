#version 120
// Dark dots over the lit surface, spaced in window pixels.
varying vec3 normal;

void main() {
  vec3 n = normalize(gl_FrontFacing ? normal : -normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  float diffuse = max(dot(n, l), 0.0);
  vec2 cell = fract(gl_FragCoord.xy / 10.0) - 0.5;
  float spot = 1.0 - smoothstep(0.22, 0.3, length(cell));
  vec3 lit = gl_Color.rgb * (0.2 + 0.8 * diffuse);
  vec3 color = mix(lit, vec3(0.08, 0.1, 0.3), spot);
  gl_FragColor = vec4(color, gl_Color.a);
}
