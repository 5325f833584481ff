#!/usr/bin/env python3
"""Writes the engine's Vulkan command pointers and their loaders from the registry vk.xml.

Outputs, into OUTDIR:
  orvelt/core/vulkan_commands.hpp       every pointer but the Xlib ones, every loader,
                                        the constant list of (extension, loader) rows
  orvelt/core/vulkan_commands.cpp       their definitions
  orvelt/core/vulkan_xlib_commands.hpp  the Xlib surface pointers (needs the Xlib headers)
  orvelt/core/vulkan_xlib_commands.cpp  their definitions and loadVK_KHR_xlib_surface

A version loader fetches the commands its version adds, in registry order, without the
ones the library start-up fetches itself. An extension loader first runs the loader of
each requirement (the core version loader for a requirement a core version took over),
then fetches the extension's own commands in registry order; a command the registry
declares as an alias of another is copied from that command's pointer instead.

Usage: gen_vulkan_loaders.py VK_XML OUTDIR [--stats]
"""

import os
import sys
import xml.etree.ElementTree as ET

# The extensions with a row in the constant list.
TABLE_EXTENSIONS = """
VK_AMD_buffer_marker VK_AMD_device_coherent_memory VK_AMD_display_native_hdr VK_AMD_gcn_shader
VK_AMD_gpu_shader_half_float VK_AMD_gpu_shader_int16 VK_AMD_memory_overallocation_behavior
VK_AMD_mixed_attachment_samples VK_AMD_negative_viewport_height VK_AMD_pipeline_compiler_control
VK_AMD_rasterization_order VK_AMD_shader_ballot VK_AMD_shader_core_properties
VK_AMD_shader_core_properties2 VK_AMD_shader_early_and_late_fragment_tests
VK_AMD_shader_explicit_vertex_parameter VK_AMD_shader_fragment_mask
VK_AMD_shader_image_load_store_lod VK_AMD_shader_info VK_AMD_shader_trinary_minmax
VK_AMD_texture_gather_bias_lod VK_ARM_shader_core_builtins VK_ARM_shader_core_properties
VK_EXT_acquire_drm_display VK_EXT_astc_decode_mode VK_EXT_attachment_feedback_loop_layout
VK_EXT_blend_operation_advanced VK_EXT_border_color_swizzle VK_EXT_buffer_device_address
VK_EXT_calibrated_timestamps VK_EXT_color_write_enable VK_EXT_conditional_rendering
VK_EXT_conservative_rasterization VK_EXT_custom_border_color VK_EXT_debug_report
VK_EXT_debug_utils VK_EXT_depth_clamp_zero_one VK_EXT_depth_clip_control VK_EXT_depth_clip_enable
VK_EXT_depth_range_unrestricted VK_EXT_descriptor_buffer VK_EXT_device_address_binding_report
VK_EXT_device_fault VK_EXT_device_memory_report VK_EXT_direct_mode_display
VK_EXT_discard_rectangles VK_EXT_display_control VK_EXT_display_surface_counter
VK_EXT_extended_dynamic_state3 VK_EXT_external_memory_dma_buf VK_EXT_external_memory_host
VK_EXT_filter_cubic VK_EXT_fragment_density_map VK_EXT_fragment_density_map2
VK_EXT_fragment_shader_interlock VK_EXT_graphics_pipeline_library VK_EXT_hdr_metadata
VK_EXT_headless_surface VK_EXT_image_2d_view_of_3d VK_EXT_image_compression_control
VK_EXT_image_compression_control_swapchain VK_EXT_image_drm_format_modifier
VK_EXT_image_sliced_view_of_3d VK_EXT_image_view_min_lod VK_EXT_index_type_uint8
VK_EXT_legacy_dithering VK_EXT_line_rasterization VK_EXT_load_store_op_none
VK_EXT_memory_budget VK_EXT_memory_priority VK_EXT_mesh_shader VK_EXT_multi_draw
VK_EXT_multisampled_render_to_single_sampled VK_EXT_mutable_descriptor_type
VK_EXT_non_seamless_cube_map VK_EXT_opacity_micromap VK_EXT_pageable_device_local_memory
VK_EXT_pci_bus_info VK_EXT_physical_device_drm VK_EXT_pipeline_library_group_handles
VK_EXT_pipeline_properties VK_EXT_pipeline_protected_access VK_EXT_pipeline_robustness
VK_EXT_post_depth_coverage VK_EXT_primitive_topology_list_restart
VK_EXT_primitives_generated_query VK_EXT_provoking_vertex VK_EXT_queue_family_foreign
VK_EXT_rasterization_order_attachment_access VK_EXT_rgba10x6_formats VK_EXT_robustness2
VK_EXT_sample_locations VK_EXT_shader_atomic_float VK_EXT_shader_atomic_float2
VK_EXT_shader_image_atomic_int64 VK_EXT_shader_module_identifier VK_EXT_shader_stencil_export
VK_EXT_shader_subgroup_ballot VK_EXT_shader_subgroup_vote VK_EXT_subpass_merge_feedback
VK_EXT_surface_maintenance1 VK_EXT_swapchain_colorspace VK_EXT_swapchain_maintenance1
VK_EXT_transform_feedback VK_EXT_validation_cache VK_EXT_validation_features
VK_EXT_validation_flags VK_EXT_vertex_attribute_divisor VK_EXT_vertex_input_dynamic_state
VK_EXT_ycbcr_image_arrays VK_GOOGLE_decorate_string VK_GOOGLE_display_timing
VK_GOOGLE_hlsl_functionality1 VK_GOOGLE_surfaceless_query VK_GOOGLE_user_type
VK_HUAWEI_cluster_culling_shader VK_HUAWEI_invocation_mask VK_HUAWEI_subpass_shading
VK_IMG_filter_cubic VK_IMG_format_pvrtc VK_INTEL_performance_query
VK_INTEL_shader_integer_functions2 VK_KHR_acceleration_structure VK_KHR_deferred_host_operations
VK_KHR_display VK_KHR_display_swapchain VK_KHR_external_fence_fd VK_KHR_external_memory_fd
VK_KHR_external_semaphore_fd VK_KHR_fragment_shader_barycentric VK_KHR_fragment_shading_rate
VK_KHR_get_display_properties2 VK_KHR_get_surface_capabilities2 VK_KHR_global_priority
VK_KHR_incremental_present VK_KHR_performance_query VK_KHR_pipeline_executable_properties
VK_KHR_pipeline_library VK_KHR_portability_enumeration VK_KHR_present_id VK_KHR_present_wait
VK_KHR_push_descriptor VK_KHR_ray_query VK_KHR_ray_tracing_maintenance1
VK_KHR_ray_tracing_pipeline VK_KHR_shader_clock VK_KHR_shader_subgroup_uniform_control_flow
VK_KHR_shared_presentable_image VK_KHR_surface VK_KHR_surface_protected_capabilities
VK_KHR_swapchain VK_KHR_swapchain_mutable_format VK_KHR_workgroup_memory_explicit_layout
VK_LUNARG_direct_driver_loading VK_NVX_binary_import VK_NVX_image_view_handle
VK_NVX_multiview_per_view_attributes VK_NV_clip_space_w_scaling VK_NV_compute_shader_derivatives
VK_NV_cooperative_matrix VK_NV_copy_memory_indirect VK_NV_corner_sampled_image
VK_NV_coverage_reduction_mode VK_NV_dedicated_allocation VK_NV_dedicated_allocation_image_aliasing
VK_NV_device_diagnostic_checkpoints VK_NV_device_diagnostics_config
VK_NV_device_generated_commands VK_NV_external_memory VK_NV_external_memory_capabilities
VK_NV_external_memory_rdma VK_NV_fill_rectangle VK_NV_fragment_coverage_to_color
VK_NV_fragment_shading_rate_enums VK_NV_framebuffer_mixed_samples
VK_NV_geometry_shader_passthrough VK_NV_glsl_shader VK_NV_inherited_viewport_scissor
VK_NV_linear_color_attachment VK_NV_memory_decompression VK_NV_mesh_shader VK_NV_optical_flow
VK_NV_present_barrier VK_NV_ray_tracing VK_NV_ray_tracing_invocation_reorder
VK_NV_ray_tracing_motion_blur VK_NV_representative_fragment_test
VK_NV_sample_mask_override_coverage VK_NV_scissor_exclusive VK_NV_shader_image_footprint
VK_NV_shader_sm_builtins VK_NV_shader_subgroup_partitioned VK_NV_shading_rate_image
VK_NV_viewport_array2 VK_NV_viewport_swizzle VK_QCOM_fragment_density_map_offset
VK_QCOM_image_processing VK_QCOM_multiview_per_view_render_areas
VK_QCOM_multiview_per_view_viewports VK_QCOM_render_pass_shader_resolve
VK_QCOM_render_pass_store_ops VK_QCOM_render_pass_transform VK_QCOM_rotated_copy_commands
VK_QCOM_tile_properties VK_SEC_amigo_profiling VK_VALVE_descriptor_set_host_mapping
""".split()

# The window-system surface extension of this platform: its row is added by the library
# start-up itself, and its commands need the Xlib headers.
PLATFORM_EXTENSION = "VK_KHR_xlib_surface"

# Extensions newer than this registry. None has commands of its own; these are the
# requirements that later registries give them.
LATER_EXTENSIONS = {
    "VK_ARM_shader_core_properties": ["VK_VERSION_1_1"],
    "VK_EXT_image_sliced_view_of_3d": ["VK_KHR_maintenance1", "VK_KHR_get_physical_device_properties2"],
    "VK_EXT_pipeline_library_group_handles": ["VK_KHR_ray_tracing_pipeline", "VK_KHR_pipeline_library"],
    "VK_QCOM_multiview_per_view_render_areas": [],
}

VERSIONS = ["VK_VERSION_1_0", "VK_VERSION_1_1", "VK_VERSION_1_2", "VK_VERSION_1_3"]

# Taken from the library by symbol, or fetched with a null instance at library start-up.
STARTUP_COMMANDS = [
    "vkGetInstanceProcAddr",
    "vkEnumerateInstanceVersion",
    "vkEnumerateInstanceExtensionProperties",
    "vkEnumerateInstanceLayerProperties",
    "vkCreateInstance",
]


def loaderName(feature):
    if feature.startswith("VK_VERSION_"):
        return "loadVK_VERSION" + feature[len("VK_VERSION_"):].replace("_", "")
    return "load" + feature


class Registry:
    def __init__(self, path):
        root = ET.parse(path).getroot()
        self.version = ""
        for define in root.iter("type"):
            name = define.find("name")
            if define.get("category") == "define" and name is not None and name.text == "VK_HEADER_VERSION":
                self.version = name.tail.strip()
        self.aliases = {}
        for command in root.find("commands"):
            if command.get("alias"):
                self.aliases[command.get("name")] = command.get("alias")
        self.featureCommands = {}
        for feature in root.findall("feature"):
            self.featureCommands[feature.get("name")] = self.requiredCommands(feature)
        self.extensions = {}
        for ext in root.find("extensions"):
            self.extensions[ext.get("name")] = ext

    @staticmethod
    def requiredCommands(element):
        # Every <require> block counts, also the ones that only apply together with a
        # version or another extension: the loader fetches them all.
        return [c.get("name") for req in element.findall("require") for c in req.findall("command")]

    def requirements(self, name):
        if name in LATER_EXTENSIONS:
            return list(LATER_EXTENSIONS[name])
        ext = self.extensions[name]
        needs = []
        if ext.get("requiresCore") and ext.get("requiresCore") != "1.0":
            needs.append("VK_VERSION_" + ext.get("requiresCore").replace(".", "_"))
        needs += [n for n in (ext.get("requires") or "").split(",") if n]
        return needs

    def coreOwner(self, name):
        """The core version that took over extension `name`, or None."""
        seen = set()
        while name and name not in seen:
            if name.startswith("VK_VERSION_"):
                return name
            seen.add(name)
            ext = self.extensions.get(name)
            name = ext.get("promotedto") if ext is not None else None
        return None

    def commands(self, name):
        if name in LATER_EXTENSIONS:
            return []
        return self.requiredCommands(self.extensions[name])


def build(reg):
    """Returns (version loaders, extension loaders) as name -> list of steps.

    A step is ("run", loader), ("fetch", command) or ("copy", command, aliased)."""
    versions = {}
    for v in VERSIONS:
        versions[v] = [("fetch", c) for c in reg.featureCommands[v] if c not in STARTUP_COMMANDS]
    loaders = {}
    pending = list(TABLE_EXTENSIONS) + [PLATFORM_EXTENSION]
    while pending:
        name = pending.pop(0)
        if name in loaders:
            continue
        steps = []
        for need in reg.requirements(name):
            owner = reg.coreOwner(need)
            if owner:
                steps.append(("run", owner))
            else:
                steps.append(("run", need))
                pending.append(need)  # a requirement outside the table still needs a loader
        for c in reg.commands(name):
            if c in reg.aliases:
                steps.append(("copy", c, reg.aliases[c]))
            else:
                steps.append(("fetch", c))
        loaders[name] = steps
    return versions, loaders


def platformOf(reg, name):
    ext = reg.extensions.get(name)
    return ext.get("platform") if ext is not None else None


def stepCode(step):
    if step[0] == "run":
        return f"    {loaderName(step[1])}(instance);\n"
    if step[0] == "fetch":
        c = step[1]
        return f'    {c} = reinterpret_cast<PFN_{c}>(vkGetInstanceProcAddr(instance, "{c}"));\n'
    return f"    {step[1]} = reinterpret_cast<PFN_{step[1]}>({step[2]});\n"


def commandsOf(steps):
    return [s[1] for s in steps if s[0] in ("fetch", "copy")]


def generate(reg, outdir):
    versions, loaders = build(reg)
    for name in loaders:
        if name != PLATFORM_EXTENSION and platformOf(reg, name):
            sys.exit(f"{name}: platform extension {platformOf(reg, name)} is not supported here")

    def unique(names):
        return list(dict.fromkeys(names))

    coreCommands = unique(STARTUP_COMMANDS + [c for v in VERSIONS for c in commandsOf(versions[v])])
    platformCommands = unique(commandsOf(loaders[PLATFORM_EXTENSION]))
    extCommands = unique(
        c for n, steps in loaders.items() if n != PLATFORM_EXTENSION for c in commandsOf(steps)
        if c not in coreCommands
    )
    portable = [n for n in loaders if n != PLATFORM_EXTENSION]
    banner = f"// Generated by tools/gen_vulkan_loaders.py from vk.xml (header version {reg.version}). Do not edit.\n"
    coreDir = os.path.join(outdir, "orvelt", "core")
    os.makedirs(coreDir, exist_ok=True)

    hpp = [banner, "#pragma once\n\n#include <cstddef>\n\n#include <vulkan/vulkan_core.h>\n\nnamespace orvelt {\n\n"]
    hpp.append("// Fills a group of command pointers through vkGetInstanceProcAddr.\n")
    hpp.append("using VulkanLoader = void (*)(VkInstance instance);\n\n")
    hpp.append("struct ExtensionLoaderRow {\n    const char* name;\n    VulkanLoader loader;\n};\n\n")
    hpp.append(f"inline constexpr size_t EXTENSION_LOADER_LIST_SIZE = {len(TABLE_EXTENSIONS)};\n")
    hpp.append("// Every extension row but the platform's surface extension.\n")
    hpp.append("extern const ExtensionLoaderRow EXTENSION_LOADER_LIST[EXTENSION_LOADER_LIST_SIZE];\n\n")
    for c in coreCommands + extCommands:
        hpp.append(f"extern PFN_{c} {c};\n")
    hpp.append("\n")
    for v in VERSIONS:
        hpp.append(f"void {loaderName(v)}(VkInstance instance);\n")
    for n in sorted(loaders):
        hpp.append(f"void {loaderName(n)}(VkInstance instance);\n")
    hpp.append("\n}  // namespace orvelt\n")

    cpp = [banner, '#include "orvelt/core/vulkan_commands.hpp"\n\nnamespace orvelt {\n\n']
    for c in coreCommands + extCommands:
        cpp.append(f"PFN_{c} {c} = nullptr;\n")
    cpp.append("\n")
    for v in VERSIONS:
        cpp.append(f"void {loaderName(v)}(VkInstance instance) {{\n")
        cpp += [stepCode(s) for s in versions[v]]
        cpp.append("}\n\n")
    for n in sorted(portable):
        body = [stepCode(s) for s in loaders[n]]
        cpp.append(f"void {loaderName(n)}(VkInstance {'instance' if body else '/*instance*/'}) {{\n")
        cpp += body
        cpp.append("}\n\n")
    cpp.append("const ExtensionLoaderRow EXTENSION_LOADER_LIST[EXTENSION_LOADER_LIST_SIZE] = {\n")
    for n in sorted(TABLE_EXTENSIONS):
        cpp.append(f'    {{"{n}", {loaderName(n)}}},\n')
    cpp.append("};\n\n}  // namespace orvelt\n")

    xhpp = [banner, '#pragma once\n\n#include "orvelt/core/vulkan_commands.hpp"\n\n']
    xhpp.append("#include <X11/Xlib.h>\n#include <vulkan/vulkan_xlib.h>\n\nnamespace orvelt {\n\n")
    for c in platformCommands:
        xhpp.append(f"extern PFN_{c} {c};\n")
    xhpp.append("\n}  // namespace orvelt\n")

    xcpp = [banner, '#include "orvelt/core/vulkan_xlib_commands.hpp"\n\nnamespace orvelt {\n\n']
    for c in platformCommands:
        xcpp.append(f"PFN_{c} {c} = nullptr;\n")
    xcpp.append(f"\nvoid {loaderName(PLATFORM_EXTENSION)}(VkInstance instance) {{\n")
    xcpp += [stepCode(s) for s in loaders[PLATFORM_EXTENSION]]
    xcpp.append("}\n\n}  // namespace orvelt\n")

    for fileName, parts in (
        ("vulkan_commands.hpp", hpp),
        ("vulkan_commands.cpp", cpp),
        ("vulkan_xlib_commands.hpp", xhpp),
        ("vulkan_xlib_commands.cpp", xcpp),
    ):
        with open(os.path.join(coreDir, fileName), "w") as f:
            f.write("".join(parts))
    return versions, loaders, coreCommands, extCommands, platformCommands


def printStats(versions, loaders, coreCommands, extCommands, platformCommands):
    for v in VERSIONS:
        print(f"{loaderName(v)}: {len(versions[v])} commands")
    rows = list(TABLE_EXTENSIONS) + [PLATFORM_EXTENSION]
    nothing = [n for n in rows if not loaders[n]]
    depsOnly = [n for n in rows if loaders[n] and all(s[0] == "run" for s in loaders[n])]
    own = [n for n in rows if any(s[0] != "run" for s in loaders[n])]
    print(f"rows: {len(rows)}; do nothing: {len(nothing)}; only dependencies: {len(depsOnly)}; "
          f"own pointers: {len(own)}")
    aliases = sorted({s[1] for n in rows for s in loaders[n] if s[0] == "copy"})
    print(f"extension pointers: {len(extCommands) + len(platformCommands)} "
          f"(of them copied aliases: {', '.join(aliases)})")
    print(f"all pointers: {len(coreCommands) + len(extCommands) + len(platformCommands)}")
    extra = sorted(n for n in loaders if n not in rows)
    print(f"loaders without a row: {', '.join(extra) or 'none'}")


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    reg = Registry(argv[1])
    result = generate(reg, argv[2])
    if "--stats" in argv:
        printStats(*result)


if __name__ == "__main__":
    main(sys.argv)
