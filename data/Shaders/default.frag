#version 120
// Per-pixel lighting of the vertex colour by light 0 and the material's shine.
varying vec3 normal;

void main() {
  vec3 n = normalize(gl_FrontFacing ? normal : -normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  // The view looks down -z (the camera sits in the projection): an infinite viewer.
  vec3 v = vec3(0.0, 0.0, 1.0);
  vec3 base = gl_Color.rgb;
  float diffuse = max(dot(n, l), 0.0);
  float shininess = max(gl_FrontMaterial.shininess, 1.0);
  float specular = diffuse > 0.0 ? pow(max(dot(reflect(-l, n), v), 0.0), shininess) : 0.0;
  vec3 color = base * (0.15 + 0.85 * diffuse) + gl_LightSource[0].specular.rgb * gl_FrontMaterial.specular.rgb * specular;
  gl_FragColor = vec4(color, gl_Color.a);
}
