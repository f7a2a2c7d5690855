#version 120
// Polished gold: warm diffuse colour and a strong, gold-tinted highlight.
varying vec3 normal;

void main() {
  vec3 n = normalize(gl_FrontFacing ? normal : -normal);
  vec3 l = normalize(gl_LightSource[0].position.xyz);
  // The view looks down -z (the camera sits in the projection): an infinite viewer.
  vec3 v = vec3(0.0, 0.0, 1.0);
  float diffuse = max(dot(n, l), 0.0);
  float specular = pow(max(dot(reflect(-l, n), v), 0.0), 40.0);
  vec3 ambient = vec3(0.25, 0.2, 0.07);
  vec3 body = vec3(0.85, 0.65, 0.2);
  vec3 shine = vec3(1.0, 0.9, 0.6);
  gl_FragColor = vec4(ambient + body * diffuse + shine * specular, 1.0);
}
