#version 120
// A glossy coat: the vertex colour, a sky-to-ground reflection and a sharp white highlight.
varying vec3 normal;

void main() {
  vec3 n = normalize(gl_FrontFacing ? normal : -normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  // The view looks down -z (the camera sits in the projection): an infinite viewer.
  vec3 v = vec3(0.0, 0.0, 1.0);
  vec3 r = reflect(-v, n);
  vec3 sky = vec3(0.75, 0.85, 1.0);
  vec3 ground = vec3(0.25, 0.22, 0.2);
  vec3 environment = mix(ground, sky, 0.5 + 0.5 * r.y);
  float diffuse = max(dot(n, l), 0.0);
  float specular = pow(max(dot(reflect(-l, n), v), 0.0), 90.0);
  vec3 color = gl_Color.rgb * (0.2 + 0.6 * diffuse) + 0.35 * environment + vec3(specular);
  gl_FragColor = vec4(color, gl_Color.a);
}
