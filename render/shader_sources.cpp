// The GLSL 1.10 sources of the seven programs (and the model programs'
// rigid twins), written against the fixed-function built-ins (light 0, the
// front material, the fog) so that they light and fog like fixed-function
// drawing, per pixel.
#include "render/shader.h"

// Opens each source string, so MAX_BONE is defined before MODEL_VERTEX uses it to size bone_c,
// bone_t and bone_r and to bound the index in influence(). With 10, an index of 12.0 is clamped to
// 9, which keeps the array access in range. A different bone limit must also suit the code that
// uploads the three arrays. The strings carry no #version line, which GLSL reads as version 1.10;
// such a line would have to stand ahead of this define.
#define HEADER "#define MAX_BONE 10\n"

// Vertex stage of the model programs. TANGENT adds the tangent of texture
// coordinate set 1, PASS_UV set 0, PASS_COLOUR the vertex colour. Skinned
// vertices take four weighted bone influences; RIGID leaves the skinning
// out (the twin drawn when no bones are set). Only what varies from vertex
// to vertex is passed on: every varying costs the rasteriser set-up and
// interpolation for each triangle.
#define MODEL_VERTEX                                                          \
  "varying vec3 normal;\n"                                                    \
  "varying vec3 viewer;\n"                                                    \
  "#ifdef TANGENT\n"                                                          \
  "varying vec3 tangent;\n"                                                   \
  "#endif\n"                                                                  \
  "#ifdef PASS_UV\n"                                                          \
  "varying vec2 uv;\n"                                                        \
  "#endif\n"                                                                  \
  "#ifndef RIGID\n"                                                           \
  "uniform int nbones;\n"                                                     \
  "uniform vec3 bone_c[MAX_BONE];\n"                                          \
  "uniform vec3 bone_t[MAX_BONE];\n"                                          \
  "uniform mat3 bone_r[MAX_BONE];\n"                                          \
  "vec3 sum_position;\n"                                                      \
  "vec3 sum_normal;\n"                                                        \
  "vec3 sum_tangent;\n"                                                       \
  "void influence(float w, float index) {\n"                                  \
  "  int b = int(clamp(index, 0.0, float(MAX_BONE - 1)));\n"                  \
  "  sum_position += w * (bone_r[b] * (gl_Vertex.xyz - bone_c[b]) + bone_t[b]);\n" \
  "  sum_normal += w * (bone_r[b] * gl_Normal);\n"                            \
  "#ifdef TANGENT\n"                                                          \
  "  sum_tangent += w * (bone_r[b] * gl_MultiTexCoord1.xyz);\n"               \
  "#endif\n"                                                                  \
  "}\n"                                                                       \
  "#endif\n"                                                                  \
  "void main() {\n"                                                           \
  "  vec4 position = gl_Vertex;\n"                                            \
  "  vec3 n = gl_Normal;\n"                                                   \
  "#ifdef TANGENT\n"                                                          \
  "  vec3 t = gl_MultiTexCoord1.xyz;\n"                                       \
  "#endif\n"                                                                  \
  "#ifdef RIGID\n"                                                            \
  "  gl_Position = ftransform();\n"                                           \
  "#else\n"                                                                   \
  "  if (nbones > 0) {\n"                                                     \
  "    sum_position = vec3(0.0);\n"                                           \
  "    sum_normal = vec3(0.0);\n"                                             \
  "    sum_tangent = vec3(0.0);\n"                                            \
  "    influence(gl_MultiTexCoord2.x, gl_MultiTexCoord3.x);\n"                \
  "    influence(gl_MultiTexCoord2.y, gl_MultiTexCoord3.y);\n"                \
  "    influence(gl_MultiTexCoord2.z, gl_MultiTexCoord3.z);\n"                \
  "    influence(gl_MultiTexCoord2.w, gl_MultiTexCoord3.w);\n"                \
  "    position = vec4(sum_position, 1.0);\n"                                 \
  "    n = sum_normal;\n"                                                     \
  "#ifdef TANGENT\n"                                                          \
  "    t = sum_tangent;\n"                                                    \
  "#endif\n"                                                                  \
  "    gl_Position = gl_ModelViewProjectionMatrix * position;\n"              \
  "  } else {\n"                                                              \
  "    gl_Position = ftransform();\n"                                         \
  "  }\n"                                                                     \
  "#endif\n"                                                                  \
  "  vec4 eye = gl_ModelViewMatrix * position;\n"                             \
  "  viewer = eye.xyz / eye.w;\n"                                             \
  "  normal = normalize(gl_NormalMatrix * n);\n"                              \
  "#ifdef TANGENT\n"                                                          \
  "  tangent = normalize(gl_NormalMatrix * t);\n"                             \
  "#endif\n"                                                                  \
  "#ifdef PASS_COLOUR\n"                                                      \
  "  gl_FrontColor = gl_Color;\n"                                             \
  "#endif\n"                                                                  \
  "#ifdef PASS_UV\n"                                                          \
  "  uv = gl_MultiTexCoord0.st;\n"                                            \
  "#endif\n"                                                                  \
  "}\n"

// The normal of the normal map in the frame of the interpolated normal and
// tangent.
#define PERTURBED_NORMAL                                                      \
  "uniform sampler2D nmap;\n"                                                 \
  "varying vec3 tangent;\n"                                                   \
  "vec3 perturbed_normal() {\n"                                               \
  "  vec3 ng = normalize(normal);\n"                                          \
  "  vec3 t = normalize(tangent - ng * dot(ng, tangent));\n"                  \
  "  vec3 b = cross(ng, t);\n"                                                \
  "  vec3 m = texture2D(nmap, uv).rgb * 2.0 - 1.0;\n"                          \
  "  return normalize(t * m.x + b * m.y + ng * m.z);\n"                       \
  "}\n"

// Exponential fog per pixel: e^(-density z) written as a power of two.
#define FOG                                                                   \
  "  float z = gl_FragCoord.z / gl_FragCoord.w;\n"                            \
  "  float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);\n" \
  "  colour.rgb = mix(gl_Fog.color.rgb, colour.rgb, f);\n"

// Fragment stage of the lit model programs (NORMAL_MAP, SPEC_MAP variants).
// The light's direction and the material's products with it are the same
// for every pixel of a draw: taken from the built-in state here rather than
// passed on from each vertex.
#define LIT_FRAGMENT                                                          \
  "uniform sampler2D tex;\n"                                                  \
  "varying vec3 normal;\n"                                                    \
  "varying vec3 viewer;\n"                                                    \
  "varying vec2 uv;\n"                                                        \
  "#ifdef NORMAL_MAP\n" PERTURBED_NORMAL "#endif\n"                           \
  "#ifdef SPEC_MAP\n"                                                         \
  "uniform sampler2D smap;\n"                                                 \
  "#endif\n"                                                                  \
  "void main() {\n"                                                           \
  "  vec3 light = normalize(gl_LightSource[0].position.xyz);\n"               \
  "  vec4 diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;\n"  \
  "  vec4 ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient +\n" \
  "                 gl_LightModel.ambient * gl_FrontMaterial.ambient;\n"      \
  "  ambient.a = min(ambient.a, 1.0);\n"                                      \
  "#ifdef NORMAL_MAP\n"                                                       \
  "  vec3 n = perturbed_normal();\n"                                          \
  "#else\n"                                                                   \
  "  vec3 n = normalize(normal);\n"                                           \
  "#endif\n"                                                                  \
  "  float ndl = dot(n, light);\n"                                            \
  "  float rdl = max(dot(reflect(normalize(viewer), n), light), 0.0);\n"      \
  "  if (ndl < 0.0) {\n"                                                      \
  "    ndl = 0.0;\n"                                                          \
  "    rdl = 0.0;\n"                                                          \
  "  }\n"                                                                     \
  "  vec4 colour = ambient + vec4(diffuse.rgb * ndl, 0.0);\n"                 \
  "  colour *= texture2D(tex, uv);\n"                                         \
  "#ifdef SPEC_MAP\n"                                                         \
  "  vec4 s = texture2D(smap, uv);\n"                                         \
  "  float e = s.a * 128.0 + 0.125;\n"                                        \
  "  if (e >= 127.875) e = gl_FrontMaterial.shininess;\n"                     \
  "  colour.rgb += s.rgb * gl_LightSource[0].specular.rgb * pow(rdl, e);\n"   \
  "#else\n"                                                                   \
  "  colour.rgb += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb *\n" \
  "                pow(rdl, gl_FrontMaterial.shininess);\n"                   \
  "#endif\n" FOG                                                              \
  "  gl_FragColor = colour;\n"                                                \
  "}\n"

// Fragment stage of the reflection programs: the reflected view direction
// in world terms indexes an angular map (up at the centre, the horizon on
// radius 0.25, down on the rim).
#define ENV_FRAGMENT                                                          \
  "uniform sampler2D tex;\n"                                                  \
  "uniform mat3 envmat;\n"                                                    \
  "varying vec3 normal;\n"                                                    \
  "varying vec3 viewer;\n"                                                    \
  "#ifdef NORMAL_MAP\n"                                                       \
  "varying vec2 uv;\n" PERTURBED_NORMAL                                       \
  "#endif\n"                                                                  \
  "void main() {\n"                                                           \
  "#ifdef NORMAL_MAP\n"                                                       \
  "  vec3 n = perturbed_normal();\n"                                          \
  "#else\n"                                                                   \
  "  vec3 n = normalize(normal);\n"                                           \
  "#endif\n"                                                                  \
  "  vec3 v = normalize(envmat * reflect(viewer, n));\n"                      \
  "  vec2 t = normalize(vec2(v.x, v.z)) * acos(clamp(v.y, -1.0, 1.0)) * 0.15915494309189535;\n" \
  "  gl_FragColor = texture2D(tex, t + vec2(0.5, 0.5)) * gl_Color;\n"         \
  "}\n"

// Has to come before MODEL_VERTEX, whose #ifdef tests read it. It removes the bone uniforms, the
// sums, influence() and the nbones branch, leaving ftransform() for the position. The varyings
// stay the same as in the skinned form, so both twins link with one fragment stage. The skinned
// form with nbones at 0 takes the same path through ftransform() and gives the same result.
#define RIGID_TWIN "#define RIGID\n"
// Writes normal, viewer and uv, the three varyings lit_fragment reads. When nbones is above 0 the
// position is the weighted sum of four bone transforms: weights 0.75, 0.25, 0, 0 give three
// quarters of the first bone's result plus one quarter of the second's. The shader doesn't divide
// by the total and sets w to 1.0, so the weights must add up to 1; a total of 0.5 would pull the
// vertex halfway to the origin. Normals are normalised afterwards, so their length doesn't matter.
static const char lit_vertex[] = HEADER "#define PASS_UV\n" MODEL_VERTEX;
// Takes gl_Vertex and gl_Normal as they come. The normal is normalised after gl_NormalMatrix, so a
// scale in the model-view matrix doesn't change the brightness. Viewer is the eye-space position,
// which is also the direction from the eye to the vertex.
static const char lit_rigid_vertex[] = HEADER RIGID_TWIN "#define PASS_UV\n" MODEL_VERTEX;
// The light position's w is ignored, so light 0 acts as a direction. Viewer points into the scene,
// so its reflection points back out: viewer (0,0,-1) on normal (0,0,1) reflects to (0,0,1), and a
// light there gives rdl = 1. A surface turned away from the light loses its highlight too.
// Specular is added after the texture product, so the texture doesn't tint it. Alpha comes from
// ambient and texture alone. Fog comes last: density 0.01 at depth 100 gives f = 0.37, leaving 37%
// of the colour.
static const char lit_fragment[] = HEADER LIT_FRAGMENT;
// Passes the vertex colour, by which env_fragment multiplies the reflection, and no uv, since the
// lookup position there is computed from the reflected direction. A uv varying would go unread.
static const char env_vertex[] = HEADER "#define PASS_COLOUR\n" MODEL_VERTEX;
// Must keep the same defines as env_vertex apart from RIGID: without PASS_COLOUR the stage would
// leave gl_FrontColor unwritten, and gl_Color in env_fragment would be undefined.
static const char env_rigid_vertex[] = HEADER RIGID_TWIN "#define PASS_COLOUR\n" MODEL_VERTEX;
// The angle from straight up, acos(v.y), times 1/(2 pi) gives the distance from the map's centre.
// A direction of (1,0,0) has an angle of 90 degrees, so radius 0.25 and texture position (0.75,
// 0.5); v.y = 0.5 means 60 degrees and radius 0.167. The clamp keeps rounding just past 1 from
// taking acos out of its domain. Viewer may go into reflect() at any length because the result is
// normalised after envmat. No fog is applied here.
static const char env_fragment[] = HEADER ENV_FRAGMENT;
// TANGENT makes each influence turn the tangent by the same bone rotation as the normal, without
// the translation, since both are directions. The tangent is read from texture coordinate set 1,
// so that array must be supplied when this stage is drawn. The norm_spec_lit program uses this
// string too, so a change here affects both programs.
static const char norm_lit_vertex[] = HEADER "#define TANGENT\n#define PASS_UV\n" MODEL_VERTEX;
// Serves norm_lit and norm_spec_lit alike, as its skinned twin does. It still needs the tangent in
// coordinate set 1, but not the weights and bone indices in sets 2 and 3.
static const char norm_lit_rigid_vertex[] = HEADER RIGID_TWIN "#define TANGENT\n#define PASS_UV\n" MODEL_VERTEX;
// NORMAL_MAP brings in perturbed_normal(), placed after the declarations of normal and uv because
// it reads them. Interpolation leaves the tangent slightly off square, so its part along the
// normal is subtracted before use. The third axis is cross(ng, t), with no separate sign from the
// mesh, so maps and tangents must agree on that orientation. A texel of (0.5, 0.5, 1) unpacks to
// (0, 0, 1) and returns the interpolated normal unchanged.
static const char norm_lit_fragment[] = HEADER "#define NORMAL_MAP\n" LIT_FRAGMENT;
// Needs all three defines: the tangent and uv for the normal map lookup, the colour for the final
// product. Dropping TANGENT or PASS_UV would leave a varying that norm_env_fragment reads without
// a writer, which fails at link time.
static const char norm_env_vertex[] = HEADER "#define TANGENT\n#define PASS_COLOUR\n#define PASS_UV\n" MODEL_VERTEX;
// The same three defines as norm_env_vertex, for the same fragment stage; a varying added to one
// twin has to be added to the other.
static const char norm_env_rigid_vertex[] =
    HEADER RIGID_TWIN "#define TANGENT\n#define PASS_COLOUR\n#define PASS_UV\n" MODEL_VERTEX;
// Here uv serves the normal map lookup alone, while the reflection texture is still addressed by
// direction. A small tilt in the normal map shows strongly: turning the normal by 10 degrees turns
// the reflection by up to 20.
static const char norm_env_fragment[] = HEADER "#define NORMAL_MAP\n" ENV_FRAGMENT;
// The specular map's colour replaces the material's, and its alpha sets the exponent as alpha *
// 128 + 0.125. Alpha 1 gives 128.125, which passes the 127.875 test and selects the material's
// shininess instead; 254/255 gives about 127.62 and is used as it is. A map without an alpha
// channel samples as alpha 1, so it takes the material's shininess. The added 0.125 keeps the
// exponent above zero, so pow(0, e) stays defined.
static const char norm_spec_lit_fragment[] = HEADER "#define NORMAL_MAP\n#define SPEC_MAP\n" LIT_FRAGMENT;

// Composes the terrain normal texture: a ground texture's normal, turned
// with the texture's direction on screen, set on the terrain's base normal.
static const char terrain_normals_vertex[] = HEADER
    "varying vec2 tc;\n"
    "void main() {\n"
    "  gl_Position = ftransform();\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  vec4 t = gl_TextureMatrix[1] * gl_Vertex;\n"
    "  tc = t.xy / t.w;\n"
    "}\n";
// The screen derivatives of s give the texture's direction; multiplying with the vector on the
// left applies the inverse turn. With s growing to the right, first_column is (1,0) and nothing
// turns. Blue, the map's outward axis, becomes y. A flat base texel yields the axes (1,0,0),
// (0,1,0), (0,0,1), leaving the normal as it was. Horizontal length is capped at 126/128, so the y
// rebuilt later stays at about 0.176 or more. Only x and z are stored; green carries the base's
// light factor through and alpha is the ground texture's.
static const char terrain_normals_fragment[] = HEADER
    "uniform sampler2D tex;\n"
    "uniform sampler2D base;\n"
    "varying vec2 tc;\n"
    "void main() {\n"
    "  vec2 first_column = normalize(vec2(dFdx(gl_TexCoord[0].s), -dFdy(gl_TexCoord[0].s)));\n"
    "  mat2 turn = mat2(first_column, vec2(-first_column.y, first_column.x));\n"
    "  vec4 c = texture2D(tex, gl_TexCoord[0].st);\n"
    "  vec3 n = vec3(c.r, c.b, c.g) * 2.0 - 1.0;\n"
    "  n.x = -n.x;\n"
    "  vec2 xz = vec2(n.x, n.z) * turn;\n"
    "  n.x = xz.x;\n"
    "  n.z = xz.y;\n"
    "  vec4 q = texture2D(base, tc);\n"
    "  float L = q.g;\n"
    "  float bx = q.r * 2.0 - 1.0;\n"
    "  float bz = q.b * 2.0 - 1.0;\n"
    "  vec3 second = vec3(bx, sqrt(max(1.0 - bz * bz - bx * bx, 0.0)), bz);\n"
    "  vec3 first = vec3(1.0, 0.0, 0.0);\n"
    "  vec3 third = normalize(cross(first, second));\n"
    "  first = normalize(cross(second, third));\n"
    "  n = normalize(first * n.x + second * n.y + third * n.z);\n"
    "  if (n.x * n.x + n.z * n.z > (126.0 / 128.0) * (126.0 / 128.0)) {\n"
    "    n.y = 0.0;\n"
    "    n = normalize(n) * (126.0 / 128.0);\n"
    "  }\n"
    "  gl_FragColor = vec4((n.x + 1.0) * 0.5, L, (n.z + 1.0) * 0.5, c.a);\n"
    "}\n";

// The terrain lit per pixel from its composed normal texture (light factor
// in green) and specular texture (strength in red, exponent in green).
static const char terrain_vertex[] = HEADER
    "varying vec3 viewer;\n"
    "varying vec3 light;\n"
    "varying vec4 diffuse;\n"
    "varying vec4 ambient;\n"
    "void main() {\n"
    "  gl_Position = ftransform();\n"
    "  vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"
    "  viewer = eye.xyz / eye.w;\n"
    "  light = normalize(gl_LightSource[0].position.xyz);\n"
    "  diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;\n"
    "  ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient;\n"
    "  ambient.a = min(ambient.a, 1.0);\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "}\n";
// Rebuilds y from the stored x and z as a root that can't be negative, so normals face upward: red
// 0.8 and blue 0.5 give x = 0.6, z = 0, y = 0.8. The max() absorbs texels whose x and z are
// slightly too long. L scales diffuse and specular but not ambient, so L = 0 still shows the
// texture in ambient light. FOG needs its own braces because it declares a float z, and main()
// already has one; without them the shader wouldn't compile.
static const char terrain_fragment[] = HEADER
    "uniform sampler2D tex;\n"
    "uniform sampler2D nmap;\n"
    "uniform sampler2D smap;\n"
    "varying vec3 viewer;\n"
    "varying vec3 light;\n"
    "varying vec4 diffuse;\n"
    "varying vec4 ambient;\n"
    "void main() {\n"
    "  vec4 q = texture2D(nmap, gl_TexCoord[0].st);\n"
    "  float L = q.g;\n"
    "  float x = q.r * 2.0 - 1.0;\n"
    "  float z = q.b * 2.0 - 1.0;\n"
    "  float y = sqrt(max(1.0 - z * z - x * x, 0.0));\n"
    "  vec3 n = normalize(gl_NormalMatrix * vec3(x, y, z));\n"
    "  float ndl = dot(n, light);\n"
    "  float rdl = max(dot(reflect(normalize(viewer), n), light), 0.0);\n"
    "  if (ndl < 0.0) {\n"
    "    ndl = 0.0;\n"
    "    rdl = 0.0;\n"
    "  }\n"
    "  vec4 colour = ambient + vec4(diffuse.rgb * ndl * L, 0.0);\n"
    "  colour *= texture2D(tex, gl_TexCoord[0].st);\n"
    "  vec4 s = texture2D(smap, gl_TexCoord[0].st);\n"
    "  colour.rgb += s.r * gl_LightSource[0].specular.rgb * pow(rdl, s.g * 128.0 + 0.125) * L;\n"
    "  {\n" FOG "  }\n"
    "  gl_FragColor = colour;\n"
    "}\n";

// Each row gives the vertex stage, fragment stage, name and rigid vertex stage. The two terrain
// programs have no skinning, hence nullptr, which users of the table must check before taking the
// twin. The norm_spec_lit row reuses the norm_lit vertex stages because the two programs differ in
// the fragment stage alone. A stage and its twin must write the same varyings, or one of the
// pairings stops linking.
const shader_source shader_sources[7] = {
    {lit_vertex, lit_fragment, "lit", lit_rigid_vertex},
    {env_vertex, env_fragment, "env", env_rigid_vertex},
    {norm_lit_vertex, norm_lit_fragment, "norm_lit", norm_lit_rigid_vertex},
    {norm_env_vertex, norm_env_fragment, "norm_env", norm_env_rigid_vertex},
    {norm_lit_vertex, norm_spec_lit_fragment, "norm_spec_lit", norm_lit_rigid_vertex},
    {terrain_normals_vertex, terrain_normals_fragment, "terrain_normals", nullptr},
    {terrain_vertex, terrain_fragment, "terrain", nullptr},
};
